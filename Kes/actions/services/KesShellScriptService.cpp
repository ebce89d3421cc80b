/*
 * Turns a shell script action's configuration into a script, an interpreter and a shell mode, then
 * runs it through a small JavaScript module shared by all such actions. Loading settles what can
 * be known from the configuration and the package file, and refuses contradictions there. Each run
 * resolves an interpreter given by name, builds the environment from the call dictionary and the
 * options, and hands the module one spec object. Resolved interpreter paths are shared by all
 * services in a locked cache.
 */
#include "Kes/actions/services/KesShellScriptService.h"

#include "Kes/extensions/KesConfigDictionaryTarget.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionConfigLoader.h"
#include "Kes/extensions/KesTransform.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/shell/core/KesErrors.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVTaskUtils.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <mutex>

namespace {

// Files of extensions made for this version or later must say how they run.
constexpr qint64 kShebangRequiredFromVersion = 4035;

// Runs a file or a source text, whichever the spec holds, and returns its standard output; stdin
// is passed on for files only. After a failed exit the error message becomes the last non-blank
// stderr line, so "step 1", "No key" reports "No key"; a line over 1000 units is cut and gets an
// ellipsis. Without stderr text the message stays. Exit status 2 is turned into a
// settings-required error, after the rewrite so that it carries the script's words. The raw
// literal leaves the backslashes for JavaScript to read.
const char *const kModuleSource = R"(exports.main = async function (spec) {
    const options = { shellMode: spec.shellMode, env: spec.env };
    if (typeof spec.interpreter === "string")
        options.interpreter = spec.interpreter;
    try {
        let result;
        if (typeof spec.file === "string") {
            if (typeof spec.stdin === "string")
                options.stdin = spec.stdin;
            result = await kestrix.runShellScriptFile(spec.file, options);
        } else {
            result = await kestrix.runShellScript(spec.source, options);
        }
        return result ? result.stdout : undefined;
    } catch (error) {
        // The script's own last words say what went wrong; earlier lines are usually its progress.
        if (error && error.terminationReason === "exit" && typeof error.stderr === "string") {
            const lines = error.stderr.split(/\r?\n/).map((line) => line.trim()).filter((line) => line);
            if (lines.length) {
                const last = lines[lines.length - 1];
                error.message = last.length > 1000 ? last.slice(0, 1000) + "\u2026" : last;
            }
        }
        if (error && error.status === 2)
            throw kestrix.settingsRequiredError(error.message);
        throw error;
    }
};
)";

/// The shared module, null when it did not load as an object.
std::shared_ptr<KesJSRef> actionModule()
{
    // Loaded at the first run and kept for the life of the process. A failed load is not tried
    // again: the null stays, and every later run reports a general failure.
    static std::once_flag once;
    static std::shared_ptr<KesJSRef> module;
    std::call_once(once, [] { module = KesService::loadServiceModule(QString::fromUtf8(kModuleSource)); });
    return module;
}

// The mutex guards both the paths found so far and the replacement look-up. Only successful
// look-ups are stored, so a program installed after a failed run can be found by the next one.
struct InterpreterCache {
    std::mutex mutex;
    QHash<QString, QString> paths;
    std::function<std::optional<QString>(const QString &)> shellLookup;
};

InterpreterCache &interpreterCache()
{
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static auto *cache = new InterpreterCache;
    return *cache;
}

// The text a script sees for a value. True becomes "1" and false "0", where QVariant itself would
// give "true" and "false". Doubles get 17 significant digits, enough to read back the same number:
// 3.0 gives "3", 0.1 gives "0.10000000000000001".
QString textForm(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

std::shared_ptr<KesService> KesShellScriptService::make(const QVariantMap &dictionary,
                                                        const std::optional<QVariantMap> &fallback,
                                                        const std::shared_ptr<const KesExtension> &extension,
                                                        KesErrorPtr *error)
{
    std::shared_ptr<KesShellScriptService> service(new KesShellScriptService());
    // The common part comes first and a failure there skips the second step, so the error reported
    // is the first one met.
    if (!service->initWithPlist(dictionary, fallback, extension, error) ||
        !service->initKind(dictionary, fallback, extension, error))
        return nullptr;
    return service;
}

bool KesShellScriptService::initKind(const QVariantMap &dictionary,
                                     const std::optional<QVariantMap> &fallback,
                                     const std::shared_ptr<const KesExtension> &extension, KesErrorPtr *error)
{
    static const KesConfigManifest manifest = {
        {KesConfigValueClass::String, QStringLiteral("shellScript"), QStringLiteral("Shell Script")},
        {KesConfigValueClass::String, QStringLiteral("shellScriptFile"), QStringLiteral("Shell Script File"),
         KesConfigLoaderPackageFile},
        {KesConfigValueClass::String, QStringLiteral("interpreter"), QStringLiteral("Interpreter")},
        {KesConfigValueClass::String, QStringLiteral("stdin"), QStringLiteral("Stdin")},
        {KesConfigValueClass::String, QStringLiteral("shellMode"), QStringLiteral("Shell Mode")},
    };
    const KesPackageReadingPtr reader = extension ? extension->packageReader() : nullptr;
    KesConfigDictionaryTarget target;
    if (!KesExtensionConfigLoader::loadFromDict(dictionary, fallback ? QVariant(*fallback) : QVariant(),
                                                &target, reader, error, manifest))
        return false;
    m_shellScript = target.value(QStringLiteral("shellScript")).toString();
    m_shellScriptFilePath = target.value(QStringLiteral("shellScriptFile")).toString();
    if (target.contains(QStringLiteral("stdin"))) {
        // Either a call-dictionary key or the same key with the placeholder's "kestrix " in front.
        QString field = KesTransform::std(target.value(QStringLiteral("stdin")).toString());
        // The prefix is 8 characters long: "kestrix full text" becomes "full text", the key looked
        // up in the call dictionary at each run.
        if (field.startsWith(QLatin1String("kestrix ")))
            field = field.mid(8);
        m_stdinField = field;
    }
    const QString configured = target.value(QStringLiteral("interpreter")).toString();
    // Presence of the key counts, not its content: an empty script text beside a file is still
    // refused as both.
    const bool hasSource = target.contains(QStringLiteral("shellScript"));
    const bool hasFile = target.contains(QStringLiteral("shellScriptFile"));
    if (hasSource && hasFile) {
        KesSetErrorOut(error,
                       KesMakeError(nullptr, QStringLiteral("Only one of 'shell script' or 'shell script "
                                                            "file' can be specified, not both.")));
        return false;
    }
    m_shellModeString = target.value(QStringLiteral("shellMode")).toString();
    // A mode that is given must be one of the three words, so an empty string is refused too. A
    // missing key leaves the field empty, and performWithInput then chooses by the user's
    // preference.
    if (target.contains(QStringLiteral("shellMode")) && m_shellModeString != QLatin1String("login") &&
        m_shellModeString != QLatin1String("nonlogin") && m_shellModeString != QLatin1String("none")) {
        KesSetErrorOut(
            error,
            KesMakeError(nullptr, QStringLiteral("'shell mode' must be 'login', 'nonlogin' or 'none'.")));
        return false;
    }
    // Only the form is checked here. "python3" passes and is looked up when the action runs;
    // "bin/python3" is refused, being neither absolute nor a plain name.
    if (!configured.isEmpty() && !configured.startsWith(QLatin1Char('/')) &&
        !isValidInterpreterName(configured)) {
        KesSetErrorOut(error,
                       KesMakeError(nullptr,
                                    QStringLiteral("Interpreter '%@' must be an absolute path or a command "
                                                   "name of letters, digits, '.', '_', '+' and '-'."),
                                    configured));
        return false;
    }

    QString interpreter;
    bool needsInterpreter = true;
    if (hasFile) {
        // Without a reader or a matching file, the file counts as not executable and without a
        // shebang, so the interpreter has to come from elsewhere.
        const KesPackageFilePtr file = reader ? reader->packageFileWithPath(m_shellScriptFilePath) : nullptr;
        const bool executable = file && file->isExecutable();
        // A "#!" line counts only in an executable file, since the system reads it only when the
        // file itself is started.
        const bool hasShebang = executable && file->data().startsWith("#!");
        const qint64 version = extension ? extension->requiredSoftwareVersion() : 0;
        const bool requiresShebang = version >= kShebangRequiredFromVersion &&
                                     QFileInfo(m_shellScriptFilePath).suffix() != QLatin1String("sh");
        // Applies even when an interpreter is configured. At version 4035 an executable "run.py"
        // without "#!" is refused; at 4034, or named "run.sh", it loads.
        if (requiresShebang && executable && !hasShebang) {
            KesSetErrorOut(error, KesMakeError(nullptr,
                                               QStringLiteral("Executable script '%@' requires shebang (!#)"),
                                               m_shellScriptFilePath));
            return false;
        }
        // Under the stricter rule nothing is assumed. Otherwise a configured interpreter wins,
        // then the file's own shebang, marked by an empty string, and last "/bin/sh".
        if (requiresShebang)
            interpreter = configured;
        else
            interpreter =
                !configured.isEmpty() ? configured : (hasShebang ? QString() : QStringLiteral("/bin/sh"));
        // A shebang makes an interpreter optional but does not displace a configured one, which is
        // still stored and used.
        needsInterpreter = !hasShebang;
    } else {
        interpreter = configured;
    }
    m_scriptInterpreterString = interpreter;
    // Reached by a source text without an interpreter, or by a non-executable file under the
    // stricter rule without one. The older rule has already filled in "/bin/sh" wherever there is
    // no shebang.
    if (needsInterpreter && interpreter.isEmpty()) {
        KesSetErrorOut(
            error,
            KesMakeError(nullptr, hasFile ? QStringLiteral("No interpreter specified for shell script: "
                                                           "add the key \"Interpreter\" (for example "
                                                           "\"/bin/sh\") or begin the file with \"#!\"")
                                          : QStringLiteral("No interpreter specified for shell script: "
                                                           "add the key \"Interpreter\" (for example "
                                                           "\"/bin/sh\")")));
        return false;
    }
    return true;
}

bool KesShellScriptService::loginShell()
{
    // The stored preference is the negative. It is read at each call, so a change affects the next
    // run without reloading the extension.
    return !XVDefaults::defaults().boolForKey(QStringLiteral("NoLoginShell"));
}

bool KesShellScriptService::isValidInterpreterName(const QString &name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._+-]+$"));
    // The leading '-' needs its own test because the pattern allows that character anywhere: "g++"
    // and "python3.11" pass, "-x" does not.
    return !name.startsWith(QLatin1Char('-')) && allowed.match(name).hasMatch();
}

// Finds the absolute path for a command name: first in the cache, then by XVTaskUtils, then
// through the user's shell. Nothing comes back for an ill-formed name or when every step fails.
std::optional<QString> KesShellScriptService::resolveInterpreter(const QString &name)
{
    if (!isValidInterpreterName(name))
        return std::nullopt;
    InterpreterCache &cache = interpreterCache();
    std::function<std::optional<QString>(const QString &)> lookup;
    {
        std::lock_guard lock(cache.mutex);
        const auto found = cache.paths.constFind(name);
        if (found != cache.paths.cend())
            return *found;
        // Copied so that it can be called after the lock is released; a slow shell look-up then
        // does not hold up other threads, and a look-up that calls back here does not deadlock.
        lookup = cache.shellLookup;
    }
    std::optional<QString> path = XVTaskUtils::resolveExecutable(name);
    if (!path) {
        // The user's shell may know more folders; its answer counts only when it names a runnable file.
        const std::optional<QString> answer = lookup ? lookup(name) : XVTaskUtils::which(name, loginShell());
        if (answer && answer->startsWith(QLatin1Char('/')) && isExecutableFile(*answer))
            path = answer;
    }
    if (!path)
        return std::nullopt;
    // Two threads that both missed the cache each do the search, and the later insert stands.
    std::lock_guard lock(cache.mutex);
    cache.paths.insert(name, *path);
    return path;
}

void KesShellScriptService::setShellLookupForTesting(
    std::function<std::optional<QString>(const QString &name)> lookup)
{
    InterpreterCache &cache = interpreterCache();
    std::lock_guard lock(cache.mutex);
    cache.shellLookup = std::move(lookup);
    // Paths found through the previous look-up would otherwise still be returned and the new one
    // never asked.
    cache.paths.clear();
}

// Builds the script's variables from the call dictionary and the options. Nothing is returned, and
// the reason is filled when the caller wants it, if an option cannot be named.
std::optional<QMap<QString, QString>>
KesShellScriptService::environmentFor(const QVariantMap &input, const QVariantMap &options, QString *reason)
{
    static const QRegularExpression variableName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QMap<QString, QString> environment;
    for (auto it = input.cbegin(); it != input.cend(); ++it) {
        // "full text" becomes KESTRIX_FULL_TEXT. A key that still makes no valid name, such as one
        // with a hyphen, is left out without an error.
        QString name = QStringLiteral("KESTRIX_") + it.key().toUpper();
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        if (variableName.match(name).hasMatch())
            environment.insert(name, textForm(it.value()));
    }
    // Stricter than the loop above: spaces are not replaced, and a bad name fails the whole run
    // instead of leaving the script without an option. "api_key" gives KESTRIX_OPTION_API_KEY;
    // "api-key" is refused.
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        const QString name = QStringLiteral("KESTRIX_OPTION_") + it.key().toUpper();
        if (!variableName.match(name).hasMatch()) {
            if (reason)
                *reason =
                    QStringLiteral("Option identifier '%1' cannot be passed to a shell script: it must be "
                                   "letters, digits and '_'.")
                        .arg(it.key());
            return std::nullopt;
        }
        environment.insert(name, textForm(it.value()));
    }
    return environment;
}

// Prepares everything that can fail on this side first, and reports each failure through the
// completion without starting a script. The remaining outcomes are left to performScriptModule.
void KesShellScriptService::performWithInput(const QVariantMap &input, const QVariantMap &options,
                                             const std::shared_ptr<KesEvent> &event,
                                             const KesCancellationTokenPtr &, Completion completion)
{
    const std::shared_ptr<KesJSRef> module = actionModule();
    // Holds the completion by reference, so it may be used only until the completion is moved away
    // at the end.
    const auto fail = [&completion](const QString &reason) {
        if (completion)
            completion(KesExecutionResult::generalFailureWithReason(reason));
    };
    if (!module) {
        fail(QStringLiteral("Couldn't run the shell script action"));
        return;
    }
    // Works on a copy: the member keeps the configured name, and each run resolves it anew through
    // the cache.
    QString interpreter = m_scriptInterpreterString;
    if (!interpreter.isEmpty() && !interpreter.startsWith(QLatin1Char('/'))) {
        const std::optional<QString> path = resolveInterpreter(interpreter);
        if (!path) {
            fail(QStringLiteral("No such executable in PATH: %1").arg(interpreter));
            return;
        }
        interpreter = *path;
    }
    QString reason;
    const std::optional<QMap<QString, QString>> environment = environmentFor(input, options, &reason);
    if (!environment) {
        fail(reason);
        return;
    }
    // Copied into a QVariantMap because the spec is made of variants, which the module receives as
    // a plain object.
    QVariantMap env;
    for (auto it = environment->cbegin(); it != environment->cend(); ++it)
        env.insert(it.key(), it.value());
    // The configured mode wins; only without one does the preference decide between "login" and
    // "nonlogin", so "none" always comes from the configuration.
    QVariantMap spec{
        {QStringLiteral("shellMode"),
         !m_shellModeString.isEmpty()
             ? m_shellModeString
             : (loginShell() ? QStringLiteral("login") : QStringLiteral("nonlogin"))},
        {QStringLiteral("env"), env},
    };
    // Left out when empty, which happens for files that rely on their shebang; the module then
    // passes no interpreter option at all.
    if (!interpreter.isEmpty())
        spec.insert(QStringLiteral("interpreter"), interpreter);
    // The file path decides which kind of script this is, matching the module's own test for
    // "file". Loading has already refused a configuration with both.
    if (!m_shellScriptFilePath.isEmpty()) {
        spec.insert(QStringLiteral("file"), m_shellScriptFilePath);
        // A field name missing from this call's dictionary adds no stdin entry, whereas a key with
        // an empty value passes an empty text.
        if (!m_stdinField.isEmpty() && input.contains(m_stdinField))
            spec.insert(QStringLiteral("stdin"), textForm(input.value(m_stdinField)));
    } else {
        spec.insert(QStringLiteral("source"), m_shellScript);
    }
    // The list holds a single argument, the spec that the module's main function takes.
    performScriptModule(module, {spec}, event, QStringLiteral("shell script"),
                        QStringLiteral("Couldn't run the shell script action"), std::move(completion));
}
