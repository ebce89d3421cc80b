#pragma once

// Config-declared shell scripts ("Shell Script" inline, or "Shell Script File" of the package). The
// selection and the option values reach the script as environment variables only: "KESTRIX_" plus the
// call-dictionary key upper-cased with spaces as "_", and "KESTRIX_OPTION_" plus the option identifier
// upper-cased (booleans "1" or "0"); an option identifier that cannot be a variable name fails the run
// instead of being passed in another form. A script file may also get one call value on standard input
// ("Stdin"). Exit status 2 ends the action as a settings failure.
//
// The interpreter ("Interpreter") is an absolute path or a bare command name of the characters
// [A-Za-z0-9._+-] not starting with "-"; anything else is refused when the action loads, so a name never
// reaches a shell as command text. A bare name is resolved once per process (the fixed folders first,
// then the user's shell, which gets the name as one quoted word) and the path is reused.

#include "Kes/actions/services/KesService.h"

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

class KesShellScriptService : public KesService {
public:
    /// The kind's maker.
    static std::shared_ptr<KesService> make(const QVariantMap &dictionary,
                                            const std::optional<QVariantMap> &fallback,
                                            const std::shared_ptr<const KesExtension> &extension,
                                            KesErrorPtr *error);

    bool isPlainService() const override { return false; }
    bool background() const override { return true; }
    void performWithInput(const QVariantMap &input, const QVariantMap &options,
                          const std::shared_ptr<KesEvent> &event, const KesCancellationTokenPtr &stopToken,
                          Completion completion) override;

    const QString &shellScript() const { return m_shellScript; }
    const QString &shellScriptFilePath() const { return m_shellScriptFilePath; }
    const QString &scriptInterpreterString() const { return m_scriptInterpreterString; }
    const QString &stdinField() const { return m_stdinField; }
    const QString &shellModeString() const { return m_shellModeString; }

    /// True unless the setting NoLoginShell is on.
    static bool loginShell();
    /// Whether the text may be looked up as a command name: [A-Za-z0-9._+-]+, not starting with "-".
    static bool isValidInterpreterName(const QString &name);
    /// The full path of a bare interpreter name, cached for the process; none for an invalid name or one
    /// that is not found (and then nothing is cached).
    static std::optional<QString> resolveInterpreter(const QString &name);
    /// The environment the script gets beside the runner's base: none, with the reason, when an option
    /// identifier cannot be a variable name.
    static std::optional<QMap<QString, QString>> environmentFor(const QVariantMap &input,
                                                                const QVariantMap &options, QString *reason);

    /// Replaces the user's-shell step of the look-up (empty: the real one) and empties the cache.
    static void setShellLookupForTesting(std::function<std::optional<QString>(const QString &name)> lookup);

private:
    bool initKind(const QVariantMap &dictionary, const std::optional<QVariantMap> &fallback,
                  const std::shared_ptr<const KesExtension> &extension, KesErrorPtr *error);

    QString m_shellScript;
    QString m_shellScriptFilePath;
    QString m_scriptInterpreterString;
    QString m_stdinField;
    QString m_shellModeString;
};
