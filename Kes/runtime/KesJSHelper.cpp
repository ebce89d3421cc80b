#include "Kes/runtime/KesJSHelper.h"

#include "Kes/runtime/KesJSDecompression.h"
#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSModuleLoader.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Platform/javascript/JSContext.h"
#include "Kes/runtime/KesJSStackTrace.h"

#include <QHash>

#include <mutex>

namespace {

// The tables live in the internal shared context for the life of the process, touched only on the
// internal queue; they are never destroyed, so no script value is released during static destruction.
QHash<QString, platform::JSValue> &moduleTable()
{
    static auto *table = new QHash<QString, platform::JSValue>();
    return *table;
}

QHash<QString, platform::JSValue> &scriptTable()
{
    static auto *table = new QHash<QString, platform::JSValue>();
    return *table;
}

std::mutex g_lastErrorMutex;
QString g_lastError;

void setLastError(const QString &text)
{
    std::lock_guard lock(g_lastErrorMutex);
    g_lastError = text;
}

// "<name>: <message>" of a thrown Error, or the generic text for anything else thrown.
QString describeException(const platform::JSValue &exception)
{
    if (exception.isObject()) {
        const platform::JSValue name = exception.property(QStringLiteral("name"));
        const platform::JSValue message = exception.property(QStringLiteral("message"));
        if (name.isString() && message.isString())
            return name.toString() + QStringLiteral(": ") + message.toString();
    }
    return QStringLiteral("unknown error (KesJSHelper)");
}

platform::JSValue followKeyPath(platform::JSValue value, const QString &keyPath)
{
    if (keyPath.isEmpty())
        return value;
    for (const QString &key : keyPath.split(QLatin1Char('.')))
        value = value.property(key);
    return value;
}

} // namespace

const QString &KesJSHelper::defaultModuleName()
{
    static const QString name = QStringLiteral("_utils");
    return name;
}

std::optional<QByteArray> KesJSHelper::decompress(const QByteArray &data)
{
    return KesJSDecompression::decompress(data);
}

bool KesJSHelper::valueIsDefined(const platform::JSValue &value)
{
    return !value.isEmpty() && !value.isUndefinedOrNull();
}

bool KesJSHelper::valueIsFunction(const platform::JSValue &value)
{
    return valueIsDefined(value) && value.typeOf() == QLatin1String("function");
}

QString KesJSHelper::lastError()
{
    std::lock_guard lock(g_lastErrorMutex);
    return g_lastError;
}

platform::JSValue KesJSHelper::callValueFunction(const QString &function, const QString &module,
                                                 const QVariantList &arguments, const QString &keyPath)
{
    if (!KesIsOnInternalJSQueue()) {
        KesJSQueues::reportInconsistency(QStringLiteral("Internal helper call off the internal JS queue"));
        return {};
    }
    const QString moduleName = module.isNull() ? defaultModuleName() : module;
    QHash<QString, platform::JSValue> &modules = moduleTable();
    auto found = modules.find(moduleName);
    if (found == modules.end()) {
        // Kept whatever came of it: a module that failed once stays failed for the process.
        platform::JSValue exports = KesJSModuleLoader::loadInternal(moduleName, QString());
        if (!exports.isEmpty())
            exports.context()->setName(QStringLiteral("Internal Utils"));
        found = modules.insert(moduleName, exports);
    }
    // Copies: a call may load further modules, and the table may move its entries.
    const platform::JSValue exports = *found;
    if (!exports.isObject())
        return {};
    const platform::JSValue target = function.isNull() ? exports : exports.property(function);
    if (!target.isObject())
        return {};

    setLastError(QString());
    const platform::JSContextPtr context = target.context();
    context->clearException();
    const platform::JSValue result = target.callWithVariants(arguments);
    if (result.isEmpty())
        return {};
    if (context->hasException()) {
        // The exception stays in the slot until the next call clears it.
        setLastError(describeException(context->exception()));
        return result;
    }
    return followKeyPath(result, keyPath);
}

bool KesJSHelper::callBoolFunction(const QString &function, const QString &module,
                                   const QVariantList &arguments)
{
    return KesJSQueues::runSyncOnInternalJSQueue([&] {
        const platform::JSValue value = callValueFunction(function, module, arguments, QString());
        return value.isBoolean() && value.toBool();
    });
}

std::optional<QVariantMap> KesJSHelper::callDictionaryFunction(const QString &function, const QString &module,
                                                               const QVariantList &arguments)
{
    return KesJSQueues::runSyncOnInternalJSQueue([&]() -> std::optional<QVariantMap> {
        const platform::JSValue value = callValueFunction(function, module, arguments, QString());
        if (!value.isObject() || value.isArray() || value.isFunction())
            return std::nullopt;
        return value.toVariantMap();
    });
}

std::optional<QVariantList> KesJSHelper::callArrayFunction(const QString &function, const QString &module,
                                                           const QVariantList &arguments)
{
    return KesJSQueues::runSyncOnInternalJSQueue([&]() -> std::optional<QVariantList> {
        const platform::JSValue value = callValueFunction(function, module, arguments, QString());
        if (!value.isArray())
            return std::nullopt;
        return value.toVariantList();
    });
}

QString KesJSHelper::callStringFunction(const QString &function, const QString &module,
                                        const QVariantList &arguments, const QString &keyPath)
{
    return KesJSQueues::runSyncOnInternalJSQueue([&] {
        const platform::JSValue value = callValueFunction(function, module, arguments, keyPath);
        return value.isString() ? value.toString() : QString();
    });
}

QString KesJSHelper::callStringFunction(const QString &function, const QString &module,
                                        const QVariantList &arguments)
{
    return callStringFunction(function, module, arguments, QString());
}

QString KesJSHelper::callStringFunction(const QString &function, const QVariantList &arguments)
{
    return callStringFunction(function, defaultModuleName(), arguments, QString());
}

QVariant KesJSHelper::callCachedScriptFunction(const QString &script, const QVariantList &arguments)
{
    return KesJSQueues::runSyncOnInternalJSQueue([&]() -> QVariant {
        QHash<QString, platform::JSValue> &scripts = scriptTable();
        auto found = scripts.find(script);
        if (found == scripts.end())
            found = scripts.insert(script, KesJSModuleLoader::loadInternal(QString(), script));
        const platform::JSValue function = *found;
        if (!function.isObject()) {
            setLastError(QStringLiteral("script did not evaluate to a callable"));
            return {};
        }
        setLastError(QString());
        const platform::JSContextPtr context = function.context();
        context->clearException();
        const platform::JSValue result = function.callWithVariants(arguments);
        if (result.isEmpty()) {
            setLastError(QStringLiteral("call failed"));
            return {};
        }
        if (context->hasException()) {
            setLastError(describeException(context->exception()));
            return {};
        }
        if (result.isUndefinedOrNull())
            return {};
        return result.toVariant();
    });
}

std::optional<QStringList> KesJSHelper::parseStack(const platform::JSValue &error)
{
    return KesJSStackTrace::frames(error);
}

void KesJSHelper::resetForTesting()
{
    KesJSQueues::runSyncOnInternalJSQueue([] {
        moduleTable().clear();
        scriptTable().clear();
        KesJSModuleLoader::clearCache(KesJSContexts::contextForHost(nullptr));
    });
    setLastError(QString());
}
