#pragma once

// How a package arrived (the install method, the file it came from, its package name), recorded on its
// stored row. Immutable once made.

#include <QString>

#include <memory>

/// Stored in a package row's installMethod.
enum class KesInstallMethod : qint32 {
    Unknown = 0,
    Migrated = 1,
    Snippet = 2,
    File = 3,
    UrlZip = 4,
    AutoUpdate = 5,
};

class KesPackageInstallContext {
public:
    /// The package name is normalized to NFC; null strings stand for "none".
    KesPackageInstallContext(qint32 installMethod, const QString &fileName, const QString &packageName);
    static std::shared_ptr<const KesPackageInstallContext>
    contextWithInstallMethod(qint32 installMethod, const QString &fileName, const QString &packageName);

    qint32 installMethod() const { return m_installMethod; }
    const QString &fileName() const { return m_fileName; }
    const QString &packageName() const { return m_packageName; }

private:
    qint32 m_installMethod;
    QString m_fileName;
    QString m_packageName;
};

using KesPackageInstallContextPtr = std::shared_ptr<const KesPackageInstallContext>;
