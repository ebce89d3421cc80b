#pragma once

// One entry of a configuration's "Apps": an application an action works with, which the action's flags
// may require to be installed (the user is then shown its name and where to get it). Immutable once made.

#include "Kes/extensions/KesConfigTarget.h"
#include "Kes/extensions/model/KesPackageReading.h"
#include "Platform/foundation/KesError.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class KesExtensionAssociatedApp;
using KesExtensionAssociatedAppPtr = std::shared_ptr<const KesExtensionAssociatedApp>;

class KesExtensionAssociatedApp {
public:
    /// One "Apps" dictionary (standardized keys); files it names are read from the loading extension's
    /// package. Null with the error: "Name" and "Link" are required, and an app that must be installed
    /// needs at least one bundle identifier and an http or https link.
    static KesExtensionAssociatedAppPtr
    appWithDictionary(const QVariantMap &dictionary, const KesPackageReadingPtr &package, KesErrorPtr *error);

    bool checkInstalled() const { return m_checkInstalled; }
    const QString &name() const { return m_name; }
    const QStringList &bundleIdentifiers() const { return m_bundleIdentifiers; }
    /// Set only for an app that must be installed.
    const QUrl &link() const { return m_link; }
    const QString &singleBundleIdentifier() const { return m_singleBundleIdentifier; }
    const QString &rawLink() const { return m_rawLink; }

    /// Whether an installed application answers to one of the bundle identifiers; asked anew each call.
    bool isInstalled() const;

private:
    class Loader;
    KesExtensionAssociatedApp() = default;

    bool m_checkInstalled = false;
    QString m_name;
    QStringList m_bundleIdentifiers;
    QUrl m_link;
    QString m_singleBundleIdentifier;
    QString m_rawLink;
};
