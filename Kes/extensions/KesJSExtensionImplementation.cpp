/*
 * Turns a script extension's exported object into checked configuration when the extension loads,
 * and into menu nodes when an event asks for its actions. Loading waits for the runtime queue,
 * which evaluates the module and checks its object under a watchdog. A menu build doesn't wait: a
 * request goes to the runtime queue, which reads the definitions into specs, and the main queue
 * turns the specs into nodes. Where a function stands in place of definitions, the executor calls
 * it first and its result takes the same path. Script values are read on the runtime queue; the
 * main side passes references on.
 */
#include "Kes/extensions/KesJSExtensionImplementation.h"

#include "Kes/capture/KesEvent.h"
#include "Kes/extensions/KesConfigDictionaryTarget.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionConfigLoader.h"
#include "Kes/extensions/KesExtensionServices.h"
#include "Kes/extensions/KesExtensionStaticConfigLoader.h"
#include "Kes/extensions/KesScriptEntitlementCheck.h"
#include "Kes/extensions/KesTransform.h"
#include "Kes/runtime/KesJSFunctionExecutor.h"
#include "Kes/runtime/KesJSModuleResolver.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSWatchdog.h"
#include "Kes/runtime/KesOptionsSnapshot.h"
#include "Kes/shell/core/KesErrors.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/javascript/JSContext.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include <QStringDecoder>

#include <algorithm>

// What one menu build runs for: the extension, the item's host and the item, the event. Made on the main
// thread and let go of there: the runtime queue hands it back with its results.
struct KesJSExtensionImplementation::Request {
    // Null when the extension is already gone. Builds check this before they queue script work and
    // dereference it without a check afterwards.
    std::shared_ptr<const KesExtension> owner;
    // Held strongly for the length of one build; the nodes that come out of it keep weak pointers
    // to the host.
    KesRuntimeHostPtr host;
    std::shared_ptr<KesResolvedActionItem> item;
    std::shared_ptr<KesEvent> event;
};

namespace {

// The two keys that may hold an extension's definitions, at most one of them at a time. They are
// looked up as written on script objects, and in standardized form in converted dictionaries.
const QStringList &actionKeys()
{
    static const QStringList keys{QStringLiteral("action"), QStringLiteral("actions")};
    return keys;
}

// Keys only the static configuration may set, in standardized form.
const QStringList &staticOnlyKeys()
{
    // Built once, on first use. The names go through the same transform as the exported keys, so
    // processDescriptor() can compare the two directly.
    static const QStringList keys = [] {
        QStringList standardized;
        for (const char *key : {"identifier", "name", "icon", "show as", "color", "offers multiple instances",
                                "entitlements", "kestrix version", "macos version", "module"}) {
            // A null form means the transform gave nothing for this name; the name as written is
            // listed then, so no entry is lost.
            const QString form = KesTransform::std(QString::fromLatin1(key));
            standardized.append(form.isNull() ? QString::fromLatin1(key) : form);
        }
        return standardized;
    }();
    return keys;
}

// Falls back to the key itself when the transform gives a null string, so the result can be used
// as a dictionary key without a check.
QString standardized(const QString &key)
{
    const QString form = KesTransform::std(key);
    return form.isNull() ? key : form;
}

// Null counts as absent, like undefined: `{action: {…}, actions: null}` defines one of the two
// keys, not both.
bool isDefined(const platform::JSValue &value)
{
    return !value.isUndefinedOrNull();
}

// Returns false so that a check can end with `return fail(…)`. The message is an argument of "%@"
// and not the format itself, so a percent sign in it is plain text.
bool fail(KesErrorPtr *error, const QString &message)
{
    KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("%@"), message));
    return false;
}

// A definition's plain values. A function converts to nothing by itself, so its own properties are taken
// one by one: `Object.assign(function () {...}, {title: "…"})` is a definition with a title.
QVariantMap plainDictionary(const platform::JSValue &value)
{
    if (!value.isFunction())
        return value.toVariantMap();
    QVariantMap map;
    for (const QString &key : value.ownKeys()) {
        // A member that converts to nothing, such as a `code` function, is left out of the map.
        // actionSpecWithContainer() asks the script value itself about those.
        const QVariant converted = value.property(key).toVariant();
        if (converted.isValid())
            map.insert(key, converted);
    }
    return map;
}

// The objects of a value: the elements of an array that are objects, or the value itself.
QList<platform::JSValue> objectsOf(const platform::JSValue &value)
{
    QList<platform::JSValue> objects;
    if (value.isArray()) {
        // The length is cut down as a double, before the cast, because converting a double beyond
        // the range of quint32 is undefined. A length of 3 gives 3 reads, NaN or a negative number
        // fails `> 0` and gives none, and a length above kMaxDefinitionsPerArray gives that many.
        const double length = value.property(QStringLiteral("length")).toDouble();
        const quint32 count = length > 0 ? static_cast<quint32>(std::min<double>(
                                               length, KesJSExtensionImplementation::kMaxDefinitionsPerArray))
                                         : 0;
        // Each element read is short on its own; many of them are a loop the watchdog must still end.
        for (quint32 index = 0; index < count && !KesJSWatchdog::hasEndedOnThisThread(); ++index) {
            // Elements that are not objects are passed over without a message: `[1, {title: "A"},
            // null]` gives one object. The order of the rest is kept.
            const platform::JSValue element = value.propertyAtIndex(index);
            if (element.isObject())
                objects.append(element);
        }
    } else if (value.isObject()) {
        // A function is an object too, so a lone function comes back as a list of one definition.
        objects.append(value);
    }
    return objects;
}

// A submenu function among the value's definitions, looking `level` submenus down from an action key's
// value (level 0) as far as level 10.
bool containsSubmenuFunction(const platform::JSValue &value, int level)
{
    // Must run on the runtime queue, since it reads script properties and so may run getters. Each
    // step down goes through objectsOf(), so a submenu may be one object or an array at any level.
    for (const platform::JSValue &object : objectsOf(value)) {
        const platform::JSValue submenu = object.property(QStringLiteral("submenu"));
        // Asked before the object test below, because a function would pass that one as well and
        // be searched for definitions instead of being reported.
        if (submenu.isFunction())
            return true;
        // The level limit also ends the walk for a definition whose `submenu` leads back to
        // itself. With `level` 9 the submenu is searched at level 10; at 10 a function is still
        // found, but nothing below it is looked at.
        if (submenu.isObject() && level < 10 && containsSubmenuFunction(submenu, level + 1))
            return true;
    }
    // False can also mean that the watchdog stopped objectsOf() early, so a caller has to ask the
    // watchdog before it relies on this answer, as processDescriptor() does.
    return false;
}

// Callers take the options before the hop to the runtime queue and capture them by value, so one
// walk over the definitions judges them all against the same options.
QVariantMap conditionOptions(const KesRuntimeHostPtr &host)
{
    return KesOptionsDictionaryForHost(host, KesOptionsExposure::Public, true);
}

// A read of the extension's script values that the watchdog ended: the extension is refused with its
// message, in the program's log and as the error, and the machine is left ready for the next call.
void refuse(const platform::JSContextPtr &context, const QString &identifier, const QString &message,
            KesErrorPtr *error)
{
    // There is no context to reset when the module gave no object; the refusal is then only logged
    // and reported.
    if (context) {
        context->discardTermination();
        context->clearException();
    }
    XVLogError(QStringLiteral("%@ extension refused: %@"), identifier, message);
    KesSetErrorOut(error, KesMakeError(nullptr, QStringLiteral("%@"), message));
}

// Hands the nodes, by default none, to the completion in a later turn of the main queue. An early
// exit that uses it therefore never calls back before the method has returned, and a caller on the
// runtime queue still gets its answer on the main one.
template <typename Nodes> void deliverLater(std::function<void(const Nodes &)> completion, Nodes nodes = {})
{
    XVDispatchMainAsync([completion = std::move(completion), nodes = std::move(nodes)] {
        // Calling an empty std::function throws, and a completion is optional here.
        if (completion)
            completion(nodes);
    });
}

} // namespace

// Checks a module in stages: its source text against the host's entitlements, then its evaluated
// object on the runtime queue, then its exported values merged with the static ones. The calling
// thread waits while the runtime queue works. `config` is written only after the merged values
// have passed validation, so a false return leaves it as it came in. Without a module the
// descriptor gets no object and `config` stays unchanged.
bool KesJSExtensionImplementation::processDescriptor(const KesExtensionDescriptorPtr &descriptor,
                                                     const QString &modulePathToLoad, QVariantMap &config,
                                                     const KesRuntimeHostPtr &host, KesErrorPtr *error)
{
    if (!descriptor)
        return fail(error, QStringLiteral("Missing extension descriptor."));
    // A null path is what means "no module"; an empty string that is not null still counts as a
    // path.
    const bool hasModule = !modulePathToLoad.isNull();
    if (hasModule) {
        const QString extension = KesJSModuleResolver::extensionOf(modulePathToLoad);
        const KesPackageReadingPtr reader = host ? host->packageReader() : nullptr;
        // The source is examined before it is evaluated, so a script that needs an entitlement its
        // host lacks is refused before any of its code has run.
        const std::optional<QByteArray> bytes = (extension == u"js" || extension == u"ts") && reader
                                                    ? reader->contentsOfFileWithPath(modulePathToLoad)
                                                    : std::nullopt;
        // Bytes can only have come from the host's reader, so the host is known to exist inside
        // this block.
        if (bytes) {
            QStringDecoder utf8(QStringDecoder::Utf8);
            // decode() does its work when its result is converted to a QString. Storing the text
            // first is what makes the hasError() question below meaningful.
            const QString text = utf8.decode(*bytes);
            // Text that is not UTF-8 never loads either; the loader says why.
            if (!utf8.hasError() &&
                !KesCheckEntitlementNeedsInScript(text, modulePathToLoad, host->hasNetworkEntitlement(),
                                                  host->hasScriptEntitlement(), error))
                return false;
        }
    }
    const bool dynamic = descriptor->hasDynamicEntitlement();

    // The block below fills these four by reference. That works because the call is synchronous:
    // its result is back only after the block has finished.
    std::shared_ptr<KesJSRef> objectRef;
    std::shared_ptr<KesJSRef> regexRef;
    std::optional<QVariantMap> dynamicConfig;
    bool hasAuth = false;
    if (hasModule) {
        const bool valid = KesJSQueues::runSyncOnJSQueue([&] {
            // The module's evaluation, and the getters and proxy traps of its object that the checks
            // below run, are held to the loading limits together: the watchdog ends one that never
            // returns, and the extension is refused rather than read half.
            KesJSWatchdog::Scope watch(KesJSWatchdog::limitsForPhase(KesRuntimePhase::ConfigLoading));
            KesErrorPtr loadError;
            objectRef = KesJSFunctionExecutor::extensionObjectFromPath(modulePathToLoad, host, &loadError);
            if (!objectRef) {
                // An evaluation that the watchdog ended is logged with the watchdog's message. The
                // caller's error is set separately, just below.
                if (watch.hasEnded())
                    refuse(nullptr, descriptor->identifier(), watch.message(), nullptr);
                // The loader's own error is preferred; the general message serves a load that gave
                // neither an object nor an error.
                KesSetErrorOut(error,
                               loadError
                                   ? loadError
                                   : KesMakeError(nullptr,
                                                  QStringLiteral("Module \"%@\" does not export an object."),
                                                  modulePathToLoad));
                return false;
            }
            const platform::JSValue object = objectRef->value();
            const platform::JSContextPtr context = object.context();
            // Reading the object can run getters that throw. The destructor clears what they leave
            // on the context at each return from here on, so a later script call doesn't start
            // with an old exception.
            struct ClearException {
                platform::JSContextPtr context;
                ~ClearException()
                {
                    if (context)
                        context->clearException();
                }
            } clear{context};
            // Reads that were cut short give incomplete values, so this is asked after each group
            // of reads and before their results are used.
            const auto ended = [&] {
                if (!watch.hasEnded())
                    return false;
                refuse(context, descriptor->identifier(), watch.message(), error);
                return true;
            };
            hasAuth = object.hasProperty(QStringLiteral("auth"));
            const bool acceptable = validateActionDefinitionsInExtensionObject(object, dynamic, error);
            // ended() comes first on purpose: a verdict reached on half-read definitions means
            // nothing in either direction, and the watchdog's message is then the last one set as
            // the error.
            if (ended() || !acceptable)
                return false;
            QVariantMap exported = KesTransform::dictionaryWithStandardizedKeys(object.toVariantMap());
            const platform::JSValue regex = object.property(QStringLiteral("regex"));
            if (ended())
                return false;
            // A RegExp object can't travel as a plain value, so it leaves the dictionary and is
            // kept as a reference until validation is over. A regex given as a string isn't an
            // object and stays where it is.
            if (regex.isObject()) {
                exported.remove(standardized(QStringLiteral("regex")));
                regexRef = KesJSRef::refWithValue(regex);
            }
            // The definitions are no part of the configuration: each menu build reads them again
            // from the script object.
            for (const QString &key : actionKeys())
                exported.remove(standardized(key));
            // Set as the last step, so it holds a value only when the checks above have passed.
            dynamicConfig = std::move(exported);
            return true;
        });
        // Nothing has been written to the descriptor or to `config` yet, so a refused module
        // leaves both as they were.
        if (!valid)
            return false;
    }

    // Object and host go in together or not at all: without a module both are null, and the auth
    // flag below is false.
    descriptor->setJSObject(objectRef, objectRef ? host : nullptr);
    descriptor->setHasAuthMethod(hasAuth);

    if (dynamicConfig) {
        for (auto it = dynamicConfig->constBegin(); it != dynamicConfig->constEnd(); ++it) {
            // Both sides are in standardized form, so a module that exports `name` is caught here
            // whatever spelling the transform folds into it. The check comes before the merge,
            // where an exported key would simply replace the static one.
            if (staticOnlyKeys().contains(it.key())) {
                KesSetErrorOut(
                    error,
                    KesMakeError(nullptr, QStringLiteral("Cannot define '%@' in dynamic config."), it.key()));
                return false;
            }
        }
        // An exported value wins over a static one with the same key: static {a: 1, b: 2} and
        // exported {b: 3} give {a: 1, b: 3}. The merged whole is validated, since one half may be
        // incomplete without the other.
        QVariantMap merged = config;
        for (auto it = dynamicConfig->constBegin(); it != dynamicConfig->constEnd(); ++it)
            merged.insert(it.key(), it.value());
        const auto loader = KesExtensionStaticConfigLoader::shared();
        QString message;
        const std::optional<QVariantMap> validated =
            loader ? loader->validatedStaticConfig(merged, &message) : std::nullopt;
        // Without a loader there is no result and no message either, which is when the general
        // text is used.
        if (!validated)
            return fail(error, message.isEmpty() ? QStringLiteral("unknown error (validatedDynamicConfig)")
                                                 : message);
        config = *validated;
        // Put in after validation, so the validator doesn't meet a script reference. It replaces a
        // regex that the static configuration may have given.
        if (regexRef)
            config.insert(standardized(QStringLiteral("regex")), QVariant::fromValue(regexRef));
    }
    return true;
}

// Runs on the runtime queue, under the caller's watchdog, because each property read may run
// script. It judges shape only and calls none of the functions it finds.
bool KesJSExtensionImplementation::validateActionDefinitionsInExtensionObject(const platform::JSValue &object,
                                                                              bool hasDynamicEntitlement,
                                                                              KesErrorPtr *error)
{
    int defined = 0;
    for (const QString &key : actionKeys()) {
        if (isDefined(object.property(key)))
            ++defined;
    }
    // Two keys were tried, so 2 means that both are defined. This rule holds with the entitlement
    // as well, which is why it stands before the early return.
    if (defined == 2)
        return fail(error, QStringLiteral("Define only one of action or actions."));
    if (hasDynamicEntitlement)
        return true;
    // Only `actions` can be a function that makes definitions. An `action` that is a function is
    // itself the action, run when it is chosen, and needs no entitlement here.
    if (object.property(QStringLiteral("actions")).isFunction())
        return fail(error, QStringLiteral("The actions function requires the 'dynamic' entitlement."));
    for (const QString &key : actionKeys()) {
        if (containsSubmenuFunction(object.property(key), 0))
            return fail(error, QStringLiteral("A submenu function requires the 'dynamic' entitlement."));
    }
    return true;
}

// A request holds main-thread objects (the extension, the item's host); callbacks of script work may
// let go of it last on the runtime queue, so its last release is handed to the main queue.
KesJSExtensionImplementation::RequestPtr KesJSExtensionImplementation::makeRequest(Request request)
{
    // When the last holder lets go on another thread, the deletion waits for the main queue, so
    // the extension and host can live slightly longer than the last RequestPtr. The queued block
    // captures the bare pointer and is then the one place that deletes it.
    return RequestPtr(new Request(std::move(request)), [](const Request *held) {
        if (platform::isMainThread())
            delete held;
        else
            XVDispatchMainAsync([held] { delete held; });
    });
}

// The extension is held weakly, so this object doesn't keep it alive; each build locks it anew and
// gives up if it has gone.
KesJSExtensionImplementation::KesJSExtensionImplementation(std::shared_ptr<KesJSRef> objectRef,
                                                           QVariantMap config,
                                                           std::weak_ptr<const KesExtension> owningExtension)
    : m_extensionObjectRef(std::move(objectRef)), m_extensionConfig(std::move(config)),
      m_owningExtension(std::move(owningExtension))
{}

// Gives null without an object reference, so instances made here can dereference
// m_extensionObjectRef unchecked. The builds use shared_from_this() and weak_from_this(), so an
// instance has to be held by a shared pointer like the one returned.
std::shared_ptr<KesJSExtensionImplementation>
KesJSExtensionImplementation::withJSObjectRef(std::shared_ptr<KesJSRef> objectRef, QVariantMap config,
                                              std::weak_ptr<const KesExtension> owningExtension)
{
    if (!objectRef)
        return nullptr;
    return std::shared_ptr<KesJSExtensionImplementation>(new KesJSExtensionImplementation(
        std::move(objectRef), std::move(config), std::move(owningExtension)));
}

// Finds the host the item runs in, lets providedMenuNodes() build the neutral nodes, and has the
// services turn those into the program's menu nodes. A missing host is logged and answered with an
// empty list, so the menu still gets its answer.
void KesJSExtensionImplementation::menuNodesForResolvedActionItem(
    const std::shared_ptr<KesResolvedActionItem> &item, const std::shared_ptr<KesEvent> &event,
    KesActionProvider::MenuNodesCompletion completion) const
{
    const std::shared_ptr<const KesExtensionServices> services = KesExtensionServices::shared();
    const KesRuntimeHostPtr host = services ? services->runtimeHostForItem(item) : nullptr;
    if (!host) {
        const std::shared_ptr<const KesExtension> owner = owningExtension();
        XVLogError(QStringLiteral("No runtime host for the action of %@"),
                   owner ? owner->identifier() : QString());
        deliverLater<QList<std::shared_ptr<KesMenuNode>>>(std::move(completion));
        return;
    }
    // The services are captured with the completion, so the instance that found the host is also
    // the one that converts the nodes.
    providedMenuNodes(
        host, item, event,
        [services, completion = std::move(completion)](const QList<KesProvidedMenuNodePtr> &nodes) {
            if (completion)
                completion(services->menuNodes(nodes));
        });
}

// Starts on the main thread and answers there, later. The runtime queue reads `actions`; if it is
// a function the build goes on through menuNodesWithActionFactory(), otherwise the definitions
// become specs at once. A missing owner or host, and a watchdog stop, give an empty list.
void KesJSExtensionImplementation::providedMenuNodes(const KesRuntimeHostPtr &host,
                                                     const std::shared_ptr<KesResolvedActionItem> &item,
                                                     const std::shared_ptr<KesEvent> &event,
                                                     ProvidedCompletion completion) const
{
    const RequestPtr request = makeRequest(Request{owningExtension(), host, item, event});
    if (!request->owner || !host) {
        deliverLater(std::move(completion));
        return;
    }
    const QVariantMap options = conditionOptions(host);
    // Holding `self` keeps this object, and with it the script object's reference, alive until the
    // queued work has run.
    KesJSQueues::jsQueue()->async(
        [self = shared_from_this(), request, options, completion = std::move(completion)]() mutable {
            const platform::JSValue object = self->m_extensionObjectRef->value();
            // Opened before the first property read, because `actions` may be a getter that never
            // returns.
            KesJSWatchdog::Scope watch(KesJSWatchdog::limitsForPhase(KesRuntimePhase::Population));
            const platform::JSValue actions = object.property(QStringLiteral("actions"));
            // Drops an exception from an `actions` getter, so the reads that follow start without
            // one.
            if (const platform::JSContextPtr context = object.context())
                context->clearException();
            if (watch.hasEnded()) {
                refuse(object.context(), request->owner->identifier(), watch.message(), nullptr);
                deliverLater(std::move(completion));
                return;
            }
            // The function isn't called in this block. It goes by way of the main queue to the
            // executor, and its result returns to the runtime queue in menuNodesWithResultRef().
            if (actions.isFunction()) {
                std::shared_ptr<KesJSRef> factory = KesJSRef::refWithValue(actions);
                XVDispatchMainAsync([self, request = std::move(request), factory = std::move(factory),
                                     completion = std::move(completion)] {
                    self->menuNodesWithActionFactory(factory, QStringLiteral("actions"), request, completion);
                });
                return;
            }
            // `actions: [a, b]` gives two specs. Without an array there, `action` is read instead,
            // and objectsOf() treats a single object as a list of one.
            const platform::JSValue definitions =
                actions.isArray() ? actions : object.property(QStringLiteral("action"));
            // These definitions were written into the module and not returned by a function, so
            // `false` leaves their own requirements in force.
            QList<KesJSActionSpecPtr> specs =
                self->actionSpecsFromValue(definitions, *request, false, options, 0);
            // A walk that was cut off may have read some definitions and missed others; the menu
            // gets none of them rather than a part.
            if (watch.hasEnded()) {
                refuse(object.context(), request->owner->identifier(), watch.message(), nullptr);
                specs.clear();
            }
            XVDispatchMainAsync([self, request = std::move(request), specs = std::move(specs),
                                 completion = std::move(completion)] {
                // The extension's configuration is the fallback here, so a top-level action
                // without a title or icon can take the extension's own.
                const QList<KesProvidedMenuNodePtr> nodes =
                    self->menuNodesWithSpecs(specs, request, self->m_extensionConfig);
                if (completion)
                    completion(nodes);
            });
        });
}

// Calls the function and sends its result through menuNodesWithResultRef(). The request's owner
// must not be null, which providedMenuNodes() has checked.
void KesJSExtensionImplementation::menuNodesWithActionFactory(const std::shared_ptr<KesJSRef> &factory,
                                                              const QString &debugName,
                                                              const RequestPtr &request,
                                                              ProvidedCompletion completion) const
{
    // Loading checked the entitlement too; it is asked again here, right before the function would
    // run.
    if (!request->owner->hasDynamicEntitlement()) {
        request->owner->logFormat(QStringLiteral("Can't run %@ without the 'dynamic' entitlement."),
                                  debugName);
        deliverLater(std::move(completion));
        return;
    }
    KesJSFunctionExecutor::Call call;
    call.container = factory;
    call.event = request->event;
    call.phase = KesRuntimePhase::Population;
    call.debugName = debugName;
    call.host = request->host;
    call.completion = [self = shared_from_this(), request,
                       completion = std::move(completion)](const KesExecutionResultPtr &result) {
        // A failed call, or one that left no script value, ends as an empty list; the completion
        // is still called.
        if (result && result->status() == KesExecutionStatusSuccess && result->jsRef())
            self->menuNodesWithResultRef(result->jsRef(), request, true, self->m_extensionConfig, completion);
        else if (completion)
            completion({});
    };
    KesJSFunctionExecutor::executeWithContainerRef(std::move(call));
}

// The second half of a build that began with a function: what the function returned is read like
// written definitions, under a watchdog scope of its own. `dynamicActions` tells the specs that a
// function offered them. `fallback` is empty for a submenu's items, so they don't borrow the
// extension's title or icon.
void KesJSExtensionImplementation::menuNodesWithResultRef(const std::shared_ptr<KesJSRef> &resultRef,
                                                          const RequestPtr &request, bool dynamicActions,
                                                          const std::optional<QVariantMap> &fallback,
                                                          ProvidedCompletion completion) const
{
    const QVariantMap options = conditionOptions(request->host);
    KesJSQueues::jsQueue()->async([self = shared_from_this(), resultRef, request, dynamicActions, fallback,
                                   options, completion = std::move(completion)]() mutable {
        const platform::JSValue value = resultRef ? resultRef->value() : platform::JSValue();
        QList<KesJSActionSpecPtr> specs;
        KesJSWatchdog::Scope watch(KesJSWatchdog::limitsForPhase(KesRuntimePhase::Population));
        // Without a result the specs stay empty, and the completion still gets its list.
        if (!value.isEmpty())
            specs = self->actionSpecsFromValue(value, *request, dynamicActions, options, 0);
        if (watch.hasEnded()) {
            refuse(value.context(), request->owner->identifier(), watch.message(), nullptr);
            specs.clear();
        }
        XVDispatchMainAsync([self, request = std::move(request), specs = std::move(specs), fallback,
                             completion = std::move(completion)] {
            const QList<KesProvidedMenuNodePtr> nodes = self->menuNodesWithSpecs(specs, request, fallback);
            if (completion)
                completion(nodes);
        });
    });
}

// Reads the definitions in order and leaves out those that give no spec, so one bad definition
// doesn't cost the others their place. It and actionSpecWithContainer() call each other, one level
// of `depth` per submenu. Runs on the runtime queue, inside a watchdog scope that the caller has
// opened.
QList<KesJSActionSpecPtr>
KesJSExtensionImplementation::actionSpecsFromValue(const platform::JSValue &value, const Request &request,
                                                   bool dynamicActions, const QVariantMap &conditionOptions,
                                                   int depth) const
{
    QList<KesJSActionSpecPtr> specs;
    // Top-level definitions have depth 0, and depths up to kMaxSubmenuDepth are read. The limit
    // also stops a definition that is its own submenu, which would otherwise recurse without end.
    if (depth > kMaxSubmenuDepth) {
        request.owner->logMessage(QStringLiteral("Ignoring submenu nested too deeply."));
        return specs;
    }
    for (const platform::JSValue &definition : objectsOf(value)) {
        // A definition costs many property reads, so the walk stops between definitions too; the
        // caller then throws away what was gathered.
        if (KesJSWatchdog::hasEndedOnThisThread())
            break;
        if (KesJSActionSpecPtr spec =
                actionSpecWithContainer(definition, request, dynamicActions, conditionOptions, depth))
            specs.append(std::move(spec));
    }
    // Getters of the definitions may have thrown along the way; what they left is dropped here,
    // before the next script work on this context.
    if (const platform::JSContextPtr context = value.context())
        context->clearException();
    return specs;
}

// Gives null for a definition that doesn't load or doesn't fit the event. The flags are settled
// first, so a definition that isn't shown costs no walk through its submenu.
KesJSActionSpecPtr KesJSExtensionImplementation::actionSpecWithContainer(const platform::JSValue &definition,
                                                                         const Request &request,
                                                                         bool dynamicActions,
                                                                         const QVariantMap &conditionOptions,
                                                                         int depth) const
{
    auto spec = std::make_shared<KesJSActionSpec>();
    const platform::JSValue separator = definition.property(QStringLiteral("separator"));
    // Any truthy value makes a separator, and the return comes before flags and requirements are
    // looked at, so a separator isn't filtered by the event.
    if (isDefined(separator) && separator.toBool()) {
        spec->isSeparator = true;
        return spec;
    }
    const KesExtension &owner = *request.owner;
    QVariantMap dict = KesTransform::dictionaryWithStandardizedKeys(plainDictionary(definition));
    // A definition a function returned shows whenever its function offered it: its own requirements,
    // and the flags' default of selected text, do not apply.
    if (dynamicActions)
        dict.insert(standardized(QStringLiteral("Requirements")), QVariantList());
    const QString regexKey = standardized(QStringLiteral("Regex"));
    // Two versions from here on: `dict` goes to the flags and may carry a script RegExp by
    // reference, `plain` is stored in the spec without it. With `regex: /a+/` only `dict` has the
    // key; with `regex: "a+"` both have the string.
    QVariantMap plain = dict;
    const platform::JSValue regex = definition.property(QStringLiteral("regex"));
    if (regex.isObject()) {
        plain.remove(regexKey);
        dict.insert(regexKey, QVariant::fromValue(KesJSRef::refWithValue(regex)));
    }

    const std::shared_ptr<const KesExtensionServices> services = KesExtensionServices::shared();
    KesErrorPtr error;
    // The flags are made from the definition's values with the extension's own flags passed along.
    // Failing here is an error in the definition and is logged.
    const KesActionProviderFlagsPtr flags =
        services ? services->actionFlags(dict, owner.flags(), owner, &error) : nullptr;
    if (!flags) {
        owner.logFormat(QStringLiteral("Error loading action properties: %@"),
                        error ? error->localizedDescription() : QStringLiteral("no action flags"));
        return nullptr;
    }
    KesActionProviderFlagsPtr matched =
        flags->flagsMatchingEvent(request.event, request.item, conditionOptions);
    // Not fitting the event is an everyday outcome, so unlike the failure above it is left out
    // without a log line.
    if (!matched)
        return nullptr;

    spec->flags = std::move(matched);
    spec->standardizedDict = std::move(plain);
    // Keeps the definition's script value reachable after this block, so that choosing the action
    // later can still call it.
    spec->containerRef = KesJSRef::refWithValue(definition);
    spec->isCallable = definition.isFunction();
    spec->hasCodeFunction = definition.property(QStringLiteral("code")).isFunction();
    const platform::JSValue submenu = definition.property(QStringLiteral("submenu"));
    // `submenu: null` counts as no submenu, while `submenu: []` counts as one that has no items.
    spec->hasSubmenu = isDefined(submenu);
    // A function is only kept, and called when the submenu is opened. Anything else is read now,
    // one level deeper, with `dynamicActions` handed down: what lies inside a function's result
    // also shows without requirements of its own.
    if (submenu.isFunction())
        spec->submenuFactoryRef = KesJSRef::refWithValue(submenu);
    else if (spec->hasSubmenu)
        spec->submenuSpecs =
            actionSpecsFromValue(submenu, request, dynamicActions, conditionOptions, depth + 1);
    return spec;
}

// Keeps the specs' order and drops those that give no node, such as an untitled action. Works on
// specs alone, so no script runs on the main thread here.
QList<KesProvidedMenuNodePtr>
KesJSExtensionImplementation::menuNodesWithSpecs(const QList<KesJSActionSpecPtr> &specs,
                                                 const RequestPtr &request,
                                                 const std::optional<QVariantMap> &fallback) const
{
    QList<KesProvidedMenuNodePtr> nodes;
    for (const KesJSActionSpecPtr &spec : specs) {
        if (KesProvidedMenuNodePtr node = menuNodeWithSpec(*spec, request, fallback))
            nodes.append(std::move(node));
    }
    return nodes;
}

KesProvidedMenuNodePtr
KesJSExtensionImplementation::menuNodeWithSpec(const KesJSActionSpec &spec, const RequestPtr &request,
                                               const std::optional<QVariantMap> &fallback) const
{
    if (spec.isSeparator) {
        auto separator = std::make_shared<KesProvidedMenuNode>();
        separator->kind = KesProvidedMenuNode::Kind::Separator;
        return separator;
    }
    // Either form can be run: the definition being a function, or having a `code` function.
    const bool performable = spec.isCallable || spec.hasCodeFunction;
    QList<KesProvidedMenuNodePtr> children;
    KesProvidedMenuNode::LazyChildren lazy;
    // At most one of the two is filled: a submenu function gives children on opening, a written
    // submenu gives them now. Passing no fallback means that an untitled item inside a submenu is
    // dropped instead of being named after the extension.
    if (spec.submenuFactoryRef)
        lazy = lazyChildrenBlock(spec.submenuFactoryRef, request);
    else if (spec.hasSubmenu)
        children = menuNodesWithSpecs(spec.submenuSpecs, request, std::nullopt);

    // Only a submenu that can't be run itself becomes a submenu node. `{title, submenu}` does;
    // `{title, code, submenu}` is an action that carries the submenu's children; `{title}` alone
    // is an action with nothing to execute.
    if (!spec.hasSubmenu || performable)
        return menuActionWithSpec(spec, fallback, std::move(children), std::move(lazy), request);

    const Properties properties =
        menuNodePropertiesWithDict(spec.standardizedDict, fallback, *request->owner);
    if (properties.title.isEmpty()) {
        request->owner->logMessage(QStringLiteral("Ignoring submenu with no title."));
        return nullptr;
    }
    auto submenu = std::make_shared<KesProvidedMenuNode>();
    submenu->kind = KesProvidedMenuNode::Kind::Submenu;
    submenu->title = properties.title;
    submenu->icon = properties.icon;
    submenu->children = std::move(children);
    submenu->lazyChildren = std::move(lazy);
    submenu->wantsInitialDisplay = spec.flags && spec.flags->wantsInitialDisplay();
    return submenu;
}

// Title and icon come from the definition first and, where a fallback is given, from the
// extension. A load failure is logged and gives empty properties; both callers drop a node whose
// title is empty.
KesJSExtensionImplementation::Properties KesJSExtensionImplementation::menuNodePropertiesWithDict(
    const QVariantMap &dict, const std::optional<QVariantMap> &fallback, const KesExtension &owner) const
{
    // Only the title goes through the config loader, which stores it under "localizedTitle"; the
    // icon is asked of the services below.
    static const KesConfigManifest manifest = {
        {KesConfigValueClass::String, QStringLiteral("localizedTitle"), QStringLiteral("Title"),
         KesConfigLoaderLocalizable},
    };
    KesConfigDictionaryTarget target;
    KesErrorPtr error;
    if (!KesExtensionConfigLoader::loadFromDict(dict, fallback ? QVariant(*fallback) : QVariant(), &target,
                                                owner.packageReader(), &error, manifest)) {
        owner.logFormat(QStringLiteral("Error loading action properties: %@"),
                        error ? error->localizedDescription() : QString());
        return {};
    }
    Properties properties;
    properties.title = target.value(QStringLiteral("localizedTitle")).toString();
    if (const auto services = KesExtensionServices::shared())
        properties.icon = services->iconFromConfig(dict, owner, QString());
    if (!properties.icon && fallback)
        properties.icon = owner.icon();
    // A top-level `{code}` with a fallback ends up with the extension's localized name. The same
    // definition in a submenu has no fallback, stays untitled and is left out.
    if (properties.title.isEmpty() && fallback)
        properties.title = owner.localizedName();
    return properties;
}

// Builds the node for something that can be chosen, with its submenu's children if it has one. The
// node carries this build's flags, item and event, so its match belongs to the event the menu was
// built for.
KesProvidedMenuNodePtr KesJSExtensionImplementation::menuActionWithSpec(
    const KesJSActionSpec &spec, const std::optional<QVariantMap> &fallback,
    QList<KesProvidedMenuNodePtr> children, KesProvidedMenuNode::LazyChildren lazyChildren,
    const RequestPtr &request) const
{
    const Properties properties =
        menuNodePropertiesWithDict(spec.standardizedDict, fallback, *request->owner);
    if (properties.title.isEmpty()) {
        request->owner->logMessage(QStringLiteral("Ignoring action with no title."));
        return nullptr;
    }
    auto action = std::make_shared<KesProvidedMenuNode>();
    action->kind = KesProvidedMenuNode::Kind::Action;
    action->title = properties.title;
    action->icon = properties.icon;
    action->children = std::move(children);
    action->lazyChildren = std::move(lazyChildren);
    action->flags = spec.flags;
    action->item = request->item;
    action->event = request->event;
    action->wantsPrimaryDisplay = spec.flags && spec.flags->wantsPrimaryDisplay();
    // A definition without a function still gives a node, but `execute` stays empty, so whoever
    // runs the action has to test for that.
    if (spec.isCallable || spec.hasCodeFunction) {
        // The closure may live as long as the menu, so it holds the host weakly and locks it when
        // the action is run. The script value is held strongly, since nothing else here keeps the
        // definition for that moment.
        action->execute = [container = spec.containerRef, code = spec.hasCodeFunction,
                           weakHost = std::weak_ptr<const KesRuntimeHost>(request->host)](
                              const std::shared_ptr<KesEvent> &event,
                              KesProvidedMenuNode::Completion completion) {
            KesJSFunctionExecutor::Call call;
            // `{code() {…}}` is called by the name "code" on its container; a definition that is
            // itself a function is called with a null name. If a function also has a `code`
            // function, `code` is the one that runs.
            call.functionName = code ? QStringLiteral("code") : QString();
            call.container = container;
            call.event = event;
            call.phase = KesRuntimePhase::Action;
            call.debugName = code ? QStringLiteral("code") : QStringLiteral("action");
            call.host = weakHost.lock();
            call.completion = std::move(completion);
            KesJSFunctionExecutor::executeWithContainerRef(std::move(call));
        };
    }
    // The option is only reported; the action is returned all the same.
    if (spec.flags && spec.flags->wantsInitialDisplay())
        request->owner->logFormat(
            QStringLiteral(
                "Ignoring 'wants initial display' on action '%@': only a submenu can ask to be shown first."),
            properties.title);
    return action;
}

// Gives the closure that fills a submenu when it is opened. It makes a new request each time,
// calls the function through the executor and hands the result to menuNodesWithResultRef().
KesProvidedMenuNode::LazyChildren
KesJSExtensionImplementation::lazyChildrenBlock(const std::shared_ptr<KesJSRef> &factory,
                                                const RequestPtr &request) const
{
    // An open menu shouldn't keep the extension's objects alive, so this object, the host and the
    // item are held weakly. The event and the function are held strongly, because the call needs
    // them as they were when the menu was built.
    return [weakSelf = weak_from_this(), weakHost = std::weak_ptr<const KesRuntimeHost>(request->host),
            weakItem = std::weak_ptr<KesResolvedActionItem>(request->item), event = request->event,
            factory](KesProvidedMenuNode::Delivery delivery) {
        const std::shared_ptr<const KesJSExtensionImplementation> self = weakSelf.lock();
        const RequestPtr submenuRequest = makeRequest(
            Request{self ? self->owningExtension() : nullptr, weakHost.lock(), weakItem.lock(), event});
        // Extension or host may have gone between building the menu and opening the submenu; the
        // submenu then comes up empty.
        if (!self || !submenuRequest->host || !submenuRequest->owner) {
            deliverLater(std::move(delivery));
            return;
        }
        // Checked at each opening, which also covers submenu functions nested deeper than the
        // check at loading looks.
        if (!submenuRequest->owner->hasDynamicEntitlement()) {
            submenuRequest->owner->logMessage(
                QStringLiteral("Can't run submenu function without the 'dynamic' entitlement."));
            deliverLater(std::move(delivery));
            return;
        }
        KesJSFunctionExecutor::Call call;
        call.container = factory;
        call.event = event;
        call.phase = KesRuntimePhase::Population;
        call.debugName = QStringLiteral("submenu");
        call.host = submenuRequest->host;
        // From here `self` and the request are held strongly, so what was found alive at opening
        // stays so until the function has answered.
        call.completion = [self, request = submenuRequest,
                           delivery = std::move(delivery)](const KesExecutionResultPtr &result) {
            // `true` lets the returned items show without requirements of their own; the missing
            // fallback means they need their own titles.
            if (result && result->status() == KesExecutionStatusSuccess && result->jsRef())
                self->menuNodesWithResultRef(result->jsRef(), request, true, std::nullopt, delivery);
            else if (delivery)
                delivery({});
        };
        KesJSFunctionExecutor::executeWithContainerRef(std::move(call));
    };
}
