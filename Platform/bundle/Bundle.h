#pragma once

// The program's bundle: where its resources are and the keys of its information property list. The
// Linux implementation is the install tree (<bin>/../share/kestrix, with Info.plist there); the fake is
// filled in by tests.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace platform {

class Bundle {
public:
    virtual ~Bundle();

    /// The folder of the resources read by name.
    virtual QString resourcePath() const = 0;
    /// The information property list.
    virtual QVariantMap infoDictionary() const = 0;

    QVariant objectForInfoDictionaryKey(const QString &key) const;
    /// "CFBundleIdentifier" of the information property list, or an empty string.
    QString bundleIdentifier() const;
    /// <resourcePath>/<name>.<extension> (or <name> alone without an extension) when that file exists,
    /// else an empty string.
    QString pathForResource(const QString &name, const QString &extension = {}) const;

    /// The installed main bundle; the install-tree implementation until another is installed.
    static std::shared_ptr<Bundle> main();
    static void setMain(std::shared_ptr<Bundle> bundle);
};

} // namespace platform
