#pragma once

// Config-declared JavaScript or TypeScript snippets ("JavaScript" inline, or "JavaScript File" ending in
// "js" or "ts"): transpiled and checked when the action loads, then loaded as a module of the extension
// whose `main` is the snippet as the body of an async function (top-level `await` and `return` work).
//
// The entitlement check reads the source, so a use spelt in pieces (globalThis["XMLHttp" + "Request"])
// slips past it; it only explains refusals early. What decides is the runtime, which refuses network and
// outside-script calls at the call for an extension without those entitlements.
//
// checkRootScriptInDescriptor serves the snippet installer: the same checks, and a compile of the wrapped
// text as a function body, without loading or running anything.

#include "Kes/actions/services/KesService.h"
#include "Kes/extensions/KesExtensionDescriptor.h"
#include "Kes/extensions/model/KesPackageReading.h"

#include <QString>

class KesJavaScriptService : public KesService {
public:
    static std::shared_ptr<KesService> make(const QVariantMap &dictionary,
                                            const std::optional<QVariantMap> &fallback,
                                            const std::shared_ptr<const KesExtension> &extension,
                                            KesErrorPtr *error);
    ~KesJavaScriptService() override;

    bool isPlainService() const override { return false; }
    bool background() const override { return true; }
    void performWithInput(const QVariantMap &input, const QVariantMap &options,
                          const std::shared_ptr<KesEvent> &event, const KesCancellationTokenPtr &stopToken,
                          Completion completion) override;

    const QString &javaScriptFilePath() const { return m_javaScriptFilePath; }
    /// The transpiled snippet body.
    const QString &javaScript() const { return m_javaScript; }

    /// "exports.main = async () => {" + body + "\n}".
    static QString wrappedMainFunctionWithScript(const QString &body);
    /// The first syntax error of the source as the compiler describes it; the fallback when it finds none.
    static QString diagnosedMessageForScript(const QString &source, bool typescript, const QString &fallback);
    static bool checkEntitlementNeedsInScript(const QString &source, bool hasNetworkEntitlement,
                                              bool hasScriptEntitlement, KesErrorPtr *error);
    /// True when the descriptor's root "JavaScript" or "JavaScript File", if any, would load. Runs nothing.
    static bool checkRootScriptInDescriptor(const KesExtensionDescriptorPtr &descriptor,
                                            const KesPackageReadingPtr &packageReader, KesErrorPtr *error);

private:
    /// The snippet's source, language and name from the loaded keys; false with the error.
    struct Source {
        QString text;
        bool typescript = false;
        QString name;
    };
    static std::optional<Source> sourceFromConfig(const QVariantMap &dictionary,
                                                  const std::optional<QVariantMap> &fallback,
                                                  const KesPackageReadingPtr &reader, KesErrorPtr *error);
    /// The transpiled text; none with the diagnosis.
    static std::optional<QString> transpiled(const Source &source, KesErrorPtr *error);

    QString m_javaScriptFilePath;
    QString m_javaScript;
    std::shared_ptr<KesJSRef> m_simpleJSObject;
};
