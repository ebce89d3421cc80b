#pragma once

// Config-declared AppleScripts: inline ("AppleScript"), a source file (".applescript") or a compiled
// file (".scpt") of the package ("AppleScript File"), or one handler of such a script with named
// parameters ("AppleScript Call": "File", "Handler", "Parameters"). Placeholders ("{kestrix text}",
// "{kestrix option <id>}" and the other call-dictionary keys) are filled before each run, every value
// escaped for an AppleScript string literal. Script error 502 ends as a settings failure.
//
// A compiled file is test-loaded when the action loads. Where the system has no engine for these scripts
// (Linux), that answer is "unavailable", not a failure: the extension loads with its other actions, and
// only this action fails when it is performed, saying the engine is not available.

#include "Kes/actions/services/KesService.h"

#include <QString>
#include <QStringList>

class KesAppleScriptService : public KesService {
public:
    static std::shared_ptr<KesService> make(const QVariantMap &dictionary,
                                            const std::optional<QVariantMap> &fallback,
                                            const std::shared_ptr<const KesExtension> &extension,
                                            KesErrorPtr *error);
    ~KesAppleScriptService() override;

    bool isPlainService() const override { return false; }
    bool background() const override { return true; }
    void performWithInput(const QVariantMap &input, const QVariantMap &options,
                          const std::shared_ptr<KesEvent> &event, const KesCancellationTokenPtr &stopToken,
                          Completion completion) override;

    const QString &appleScript() const { return m_appleScript; }
    const QString &appleScriptFilePath() const { return m_appleScriptFilePath; }
    const QString &appleScriptHandler() const { return m_appleScriptHandler; }
    const QStringList &appleScriptParameters() const { return m_appleScriptParameters; }
    bool hasFixedScript() const { return m_hasFixedScript; }
    bool usesCompiledScriptFile() const { return m_usesCompiledScriptFile; }

    /// The script as it runs for the call dictionary and option values (none for a compiled file).
    QString scriptForInput(const QVariantMap &input, const QVariantMap &options) const;
    /// The handler's parameters: "option <id>" names take that option's value, other names the
    /// call-dictionary value; booleans stay booleans, anything else becomes text (non-text: "").
    QVariantList parametersForInput(const QVariantMap &input, const QVariantMap &options) const;

private:
    bool initKind(const QVariantMap &dictionary, const std::optional<QVariantMap> &fallback,
                  const std::shared_ptr<const KesExtension> &extension, KesErrorPtr *error);
    std::shared_ptr<KesJSRef> buildJSObjectWithError(KesErrorPtr *error) const;

    QString m_appleScript;
    QString m_appleScriptFilePath;
    QString m_appleScriptHandler;
    QStringList m_appleScriptParameters;
    QStringList m_permissions;
    bool m_hasFixedScript = false;
    bool m_usesCompiledScriptFile = false;
    std::shared_ptr<KesJSRef> m_jsObject;
};
