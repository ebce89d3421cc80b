/*
 * Builds the description of an app that an extension names in its configuration, and tells whether
 * that app is installed. The configuration loader hands each value to a Loader, which writes it
 * into the new object's private fields. The factory then merges the bundle identifiers and checks
 * the link. isInstalled() later looks up that merged list.
 */
#include "Kes/extensions/KesExtensionAssociatedApp.h"

#include "Kes/extensions/KesExtensionConfigLoader.h"
#include "Kes/shell/core/KesErrors.h"
#include "Platform/workspace/Workspace.h"

// Loads the rows into the app being made.
class KesExtensionAssociatedApp::Loader : public KesConfigTarget {
public:
    // Holds only a reference, so the app must outlive the loader; both live within
    // appWithDictionary().
    explicit Loader(KesExtensionAssociatedApp &app) : m_app(app) {}
    void setConfigValue(const QString &property, const QVariant &value) override
    {
        // These names must match the property column of the manifest below. A name with no branch
        // here is dropped silently.
        if (property == u"name")
            m_app.m_name = value.toString();
        else if (property == u"rawLink")
            m_app.m_rawLink = value.toString();
        else if (property == u"checkInstalled")
            m_app.m_checkInstalled = value.toBool();
        else if (property == u"singleBundleIdentifier")
            m_app.m_singleBundleIdentifier = value.toString();
        else if (property == u"bundleIdentifiers")
            m_app.m_bundleIdentifiers = value.toStringList();
    }

private:
    KesExtensionAssociatedApp &m_app;
};

KesExtensionAssociatedAppPtr KesExtensionAssociatedApp::appWithDictionary(const QVariantMap &dictionary,
                                                                          const KesPackageReadingPtr &package,
                                                                          KesErrorPtr *error)
{
    static const KesConfigManifest manifest = {
        {KesConfigValueClass::String, QStringLiteral("name"), QStringLiteral("Name"),
         KesConfigLoaderRequired},
        {KesConfigValueClass::String, QStringLiteral("rawLink"), QStringLiteral("Link"),
         KesConfigLoaderRequired},
        {KesConfigValueClass::Number, QStringLiteral("checkInstalled"), QStringLiteral("checkInstalled"), 0},
        {KesConfigValueClass::String, QStringLiteral("singleBundleIdentifier"),
         QStringLiteral("Bundle Identifier"), 0},
        {KesConfigValueClass::Array, QStringLiteral("bundleIdentifiers"),
         QStringLiteral("Bundle Identifiers"), KesConfigLoaderStringArray},
    };
    std::shared_ptr<KesExtensionAssociatedApp> app(new KesExtensionAssociatedApp);
    Loader loader(*app);
    if (!KesExtensionConfigLoader::loadFromDict(dictionary, QVariant(), &loader, package, error, manifest))
        return nullptr;
    // The merging and the checks below apply only when installation is to be checked. Otherwise
    // the app is returned as loaded and m_link is not set here.
    if (!app->m_checkInstalled)
        return app;
    // Merges both ways of naming bundles, the array first. The array "a.b", "", "a.b" with the
    // single identifier "c.d" becomes "a.b", "c.d".
    QStringList identifiers = app->m_bundleIdentifiers;
    if (!app->m_singleBundleIdentifier.isEmpty())
        identifiers.append(app->m_singleBundleIdentifier);
    identifiers.removeDuplicates();
    // A null QString equals an empty one, so this removes empty entries too. It must come before
    // the isEmpty() test, or a list of one blank entry would pass.
    identifiers.removeAll(QString());
    app->m_bundleIdentifiers = identifiers;
    if (identifiers.isEmpty()) {
        KesSetErrorOut(
            error,
            KesMakeError(nullptr,
                         QStringLiteral("At least one bundle identifier is required in Apps dictionary.")));
        return nullptr;
    }
    // Strict mode makes a malformed link invalid instead of letting QUrl repair it.
    const QUrl link(app->m_rawLink, QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    // A mailto link fails on its scheme, and an http link without a host on the last test.
    if (!link.isValid() || (scheme != u"http" && scheme != u"https") || link.host().isEmpty()) {
        KesSetErrorOut(error,
                       KesMakeError(nullptr, QStringLiteral("Link for app should be an http or https URL.")));
        return nullptr;
    }
    app->m_link = link;
    return app;
}

// One installed identifier is enough, and the search stops there. An empty list or a missing
// workspace gives false.
bool KesExtensionAssociatedApp::isInstalled() const
{
    const std::shared_ptr<platform::Workspace> workspace = platform::Workspace::shared();
    if (!workspace)
        return false;
    for (const QString &identifier : m_bundleIdentifiers) {
        if (workspace->installedApplication(identifier))
            return true;
    }
    return false;
}
