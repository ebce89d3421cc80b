#pragma once

// The product's own details, which the library's identity, folder and support services ask for. The
// application supplies one provider and registers it under a class name; the information property list
// names that class under "HVAppInfoProviderClass" and HVAppInfo looks it up by name when it is first used.
// A provider describes the product, not a state: its answers never change.

#include <QDateTime>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class HVAppInfoProvider {
public:
    virtual ~HVAppInfoProvider();

    virtual QString bundleIdentifier() const = 0;
    /// The name shown to the user.
    virtual QString displayName() const = 0;
    /// The lower-case short name used in links.
    virtual QString slugName() const = 0;
    virtual QString twoLetterCode() const = 0;
    virtual std::optional<QDateTime> buildDate() const = 0;
    /// The name of the program's folder in the data folder (Application Support).
    virtual QString appSupportDirName() const = 0;
    /// The URL schemes the program answers.
    virtual QSet<QString> urlSchemes() const = 0;

    /// Makes the provider findable by the class name; a later registration of a name replaces the earlier.
    static void registerClass(const QString &className, std::shared_ptr<const HVAppInfoProvider> provider);
    /// The provider registered under the name, or null.
    static std::shared_ptr<const HVAppInfoProvider> classNamed(const QString &className);
};
