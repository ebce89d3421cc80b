/*
 * Turns script calls into script runner requests and settles a promise with the answer.
 * KesRunAppleScript and KesRunShortcut check their arguments in the current frame, throw on a
 * refusal and build a request; KesRunScriptRunnerRequest makes the promise, opens the outside
 * wait, settles the permissions and passes a shared RunnerJob to run. The runner's answer becomes
 * a Settlement, which settle turns into script values on the JS queue. Once the wait is open, each
 * path has to reach settle, because only settle closes it.
 */
#include "Kes/runtime/api/KesRunAppleScript.h"

#include "Kes/extensions/model/KesPackageMaterializing.h"
#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/KesRuntimeInvocation.h"
#include "Kes/runtime/api/KesScriptRunnerClient.h"
#include "Platform/reminders/RemindersAccess.h"
#include "XVKit/XVDispatch.h"

#include <QFileInfo>

#include <cstring>
#include <memory>

namespace {

using platform::JSValue;

constexpr qint64 kAppleEventNotPermitted = -1743;
constexpr int kRemindersPermissionPane = 1;

// What one request needs after the calling method has returned. The callbacks share it by pointer,
// so the frame, the invocation and the promise functions live until the last callback lets go.
struct RunnerJob {
    QString debugName;
    KesRuntimeFramePtr frame;
    KesRuntimeInvocationPtr invocation;
    // Keeps its default value when the frame has no state; the request then runs without a token
    // from the frame.
    KesCancellationTokenPtr stopToken;
    std::shared_ptr<KesJSRef> resolve;
    std::shared_ptr<KesJSRef> reject;
    KesScriptRunnerRequestPtr request;
};

// The outcome in plain C++ values, with no script value in it, so it can be filled in by a runner
// or permission callback and converted later on the JS queue.
struct Settlement {
    enum class Kind { Resolve, Reject, RejectPermission } kind = Kind::Resolve;
    std::optional<KesAppleEventDescriptor> result;
    QString message;
    std::optional<qint64> errorNumber;
    bool scriptError = false;
};

// Hands the outcome to the JS queue, where the argument for resolve or reject is made and the
// function is scheduled in the job's frame. Call it once for a job, since it also ends the one
// outside wait that KesRunScriptRunnerRequest began.
void settle(const std::shared_ptr<RunnerJob> &job, const Settlement &settlement)
{
    KesJSQueues::jsQueue()->async([job, settlement] {
        const bool resolved = settlement.kind == Settlement::Kind::Resolve;
        const std::shared_ptr<KesJSRef> function = resolved ? job->resolve : job->reject;
        // The block runs after the original call is over, so the context is taken from the stored
        // function and not from JSContext::current().
        const platform::JSContextPtr context = function->value().context();
        QList<JSValue> arguments;
        QString suffix = QStringLiteral(" resolve");
        if (resolved) {
            if (settlement.result) {
                const JSValue value = KesScriptValueFromDescriptor(*settlement.result, context);
                // A descriptor that converts to nothing adds no argument, so the promise resolves
                // with undefined, just as when there is no result at all.
                if (!value.isEmpty())
                    arguments << value;
            }
        } else if (settlement.kind == Settlement::Kind::RejectPermission) {
            const JSValue error = context->makeError(QStringLiteral("Reminders permission is denied"));
            // DontEnum keeps the marker out of Object.keys and for-in loops, while code that asks
            // for it by name still finds it.
            error.setProperty(QStringLiteral("__kestrixSignal"),
                              context->makeString(QStringLiteral("permissionRequired")),
                              platform::JSPropertyAttribute::DontEnum);
            error.setProperty(QStringLiteral("__kestrixPermissionPane"),
                              context->makeNumber(kRemindersPermissionPane),
                              platform::JSPropertyAttribute::DontEnum);
            arguments << error;
            suffix = QStringLiteral(" reject (permission)");
        } else {
            const JSValue error = context->makeError(settlement.message);
            if (settlement.errorNumber) {
                error.setProperty(QStringLiteral("errorNumber"),
                                  context->makeNumber(double(*settlement.errorNumber)));
                // Error -1743 gives an error object with errorNumber -1743 and the permission
                // signal; another number, such as -1728, sets errorNumber alone. No permission
                // pane is named here, unlike in the branch above.
                if (KesIsAppleEventNotPermittedError(*settlement.errorNumber))
                    error.setProperty(QStringLiteral("__kestrixSignal"),
                                      context->makeString(QStringLiteral("permissionRequired")),
                                      platform::JSPropertyAttribute::DontEnum);
            }
            arguments << error;
            suffix = QStringLiteral(" reject");
        }
        // The arguments travel as one script array held by a KesJSRef, and the debug name tells
        // the outcome, for example "runAppleScript reject (permission)".
        KesJSRuntime::sharedInstance().scheduleCallback(function,
                                                        KesJSRef::refWithValue(context->makeArray(arguments)),
                                                        job->debugName + suffix, job->frame);
        // Comes after the callback is scheduled, so that the invocation is still held open while
        // the callback is being queued. The name is the one given to beginExternalWait.
        job->invocation->endExternalWait(job->debugName);
    });
}

// Sends the request and maps the runner's status to a Settlement. The callback captures the job,
// which keeps it alive until the answer comes.
void run(const std::shared_ptr<RunnerJob> &job)
{
    KesScriptRunnerClient::executeRequest(
        job->request, job->stopToken,
        [job](KesScriptRunnerResponsePtr response, KesScriptRunnerClient::Status status,
              const QString &reason) {
            // Starts as a resolve without a result, which is what the Stopped case passes on
            // unchanged.
            Settlement settlement;
            switch (status) {
            case KesScriptRunnerClient::Status::Stopped:
                break;
            case KesScriptRunnerClient::Status::Answered:
                // An answer is not yet a success: a null response or one reporting an error falls
                // through to the rejection below.
                if (response && response->isSuccess()) {
                    settlement.result = response->resultDescriptor();
                    break;
                }
                settlement.kind = Settlement::Kind::Reject;
                settlement.scriptError = true;
                if (response) {
                    settlement.message = response->errorMessage();
                    settlement.errorNumber = response->errorNumber();
                }
                // Covers a null response as well as an error with no text; an error number taken
                // above is kept either way.
                if (settlement.message.isEmpty())
                    settlement.message = QStringLiteral("Unknown AppleScript error.");
                break;
            // No answer came from the script here, so the rejection has the runner's reason as its
            // message and no errorNumber.
            case KesScriptRunnerClient::Status::Failed:
            case KesScriptRunnerClient::Status::TimedOut:
                settlement.kind = Settlement::Kind::Reject;
                settlement.message =
                    reason.isEmpty() ? QStringLiteral("The script runner could not run the script.") : reason;
                break;
            }
            settle(job, settlement);
        });
}

/// The options object of a call; anything else counts as empty.
JSValue property(const JSValue &options, const QString &name)
{
    return options.isObject() ? options.property(name) : JSValue();
}

} // namespace

bool KesIsAppleEventNotPermittedError(qint64 number)
{
    return number == kAppleEventNotPermitted;
}

// Leaving an entry out moves the later ones forward: ["a", 5, true] gives two descriptors, the
// text "a" and true. KesRunAppleScript refuses such a list beforehand, so its handler arguments
// keep their places.
QList<KesAppleEventDescriptor> KesAppleEventDescriptorsForParameters(const QVariantList &parameters)
{
    QList<KesAppleEventDescriptor> descriptors;
    for (const QVariant &parameter : parameters) {
        if (parameter.typeId() == QMetaType::Bool)
            descriptors.append(KesAppleEventDescriptor::booleanDescriptor(parameter.toBool()));
        else if (parameter.typeId() == QMetaType::QString)
            descriptors.append(KesAppleEventDescriptor::textDescriptor(parameter.toString()));
    }
    return descriptors;
}

// The comparison is case-sensitive and repeats are kept: ["reminders", 3, "Reminders",
// "reminders"] gives two entries.
QStringList KesFilterScriptPermissions(const QVariantList &list)
{
    QStringList permissions;
    for (const QVariant &entry : list) {
        if (entry.typeId() == QMetaType::QString && entry.toString() == QLatin1String("reminders"))
            permissions.append(entry.toString());
    }
    return permissions;
}

// Picks the conversion by the descriptor's type code and calls itself for list items, so nested
// lists become nested arrays. Types without a branch of their own reach the text fallback at the
// end.
platform::JSValue KesScriptValueFromDescriptor(const KesAppleEventDescriptor &descriptor,
                                               const platform::JSContextPtr &context)
{
    const std::uint32_t type = descriptor.typeCode();
    if (type == KesAppleEventDescriptor::kTypeBoolean)
        return context->makeBoolean(descriptor.booleanValue());
    if (type == KesFourCharCode("true"))
        return context->makeBoolean(true);
    if (type == KesFourCharCode("fals"))
        return context->makeBoolean(false);
    if (type == KesFourCharCode("doub")) {
        const QByteArray data = descriptor.data();
        double value = 0;
        // The copy below reads exactly eight bytes, so data of another length gives the empty
        // value. memcpy also avoids reading a double through a pointer that may not be aligned.
        if (data.size() != sizeof value)
            return {};
        std::memcpy(&value, data.constData(), sizeof value);
        return context->makeNumber(value);
    }
    // The cast keeps the low 32 bits as a signed number, so 0xFFFFFFFF becomes -1.
    if (type == KesAppleEventDescriptor::kTypeInteger)
        return context->makeNumber(double(qint32(descriptor.integerValue())));
    if (type == KesAppleEventDescriptor::kTypeList) {
        QList<JSValue> items;
        // Descriptor items are counted from 1, so the loop includes numberOfItems() itself; an
        // empty list gives an empty array.
        for (int i = 1; i <= descriptor.numberOfItems(); ++i) {
            const JSValue item = KesScriptValueFromDescriptor(descriptor.itemAtIndex(i), context);
            // Null holds the place of an item that can't be converted, so the later indexes still
            // match: three items with an unreadable second one become [first, null, third].
            items << (item.isEmpty() ? context->nullValue() : item);
        }
        return context->makeArray(items);
    }
    const std::optional<QString> text = descriptor.stringValue();
    return text ? context->makeString(*text) : JSValue();
}

// Must be called while the script's frame and context are current, since both are read here and
// kept for the settlement. Returns the promise at once; refused permissions and runner failures
// reach the script as rejections, not as exceptions.
platform::JSValue KesRunScriptRunnerRequest(const KesScriptRunnerRequestPtr &request,
                                            const QList<KesScriptPermission> &permissions,
                                            const QString &debugName)
{
    const KesRuntimeFramePtr frame = KesJSRuntime::sharedInstance().currentFrame();
    const platform::JSContextPtr context = platform::JSContext::current();
    const KesRuntimeInvocationPtr invocation = frame ? frame->invocation() : nullptr;
    // Without a context or an invocation there is nothing to make a promise in or to hold open, so
    // this returns the empty value before any wait has begun.
    if (!context || !invocation) {
        if (const KesRuntimeHostPtr host = frame ? frame->host() : nullptr)
            host->logFormat(QStringLiteral("%@: no script run to settle in"), debugName);
        return {};
    }
    auto job = std::make_shared<RunnerJob>();
    job->debugName = debugName;
    job->frame = frame;
    job->invocation = invocation;
    job->request = request;
    const platform::JSDeferredPromise deferred = context->makeDeferredPromise();
    job->resolve = KesJSRef::refWithValue(deferred.resolve);
    job->reject = KesJSRef::refWithValue(deferred.reject);
    if (const KesRuntimeInvocationStatePtr state = frame->state())
        job->stopToken = state->stopToken();
    // Begins before the request is sent or a permission refused, because settle ends this wait and
    // could otherwise be queued ahead of its start.
    invocation->beginExternalWait(debugName);

    if (permissions.isEmpty()) {
        run(job);
        return deferred.promise;
    }
    const std::shared_ptr<platform::RemindersAccess> reminders = platform::RemindersAccess::shared();
    int toAsk = 0;
    // Reminders is the only permission, so the entry itself isn't read, just counted: two
    // undetermined entries make toAsk 2 and lead to two access requests.
    for (qsizetype i = 0; i < permissions.size(); ++i) {
        switch (reminders->authorizationStatus()) {
        case platform::RemindersAccess::Status::NotDetermined:
            ++toAsk;
            break;
        case platform::RemindersAccess::Status::Restricted:
        case platform::RemindersAccess::Status::Denied:
            // One refusal settles the whole job. The return matters: going on could settle it a
            // second time.
            settle(job, Settlement{Settlement::Kind::RejectPermission, {}, {}, {}, false});
            return deferred.promise;
        case platform::RemindersAccess::Status::Authorized:
        case platform::RemindersAccess::Status::WriteOnly:
            break;
        }
    }
    if (toAsk == 0) {
        run(job);
        return deferred.promise;
    }
    // The answers are counted on the main thread; the last one decides.
    struct Answers {
        int pending = 0;
        bool allGranted = true;
    };
    auto answers = std::make_shared<Answers>();
    answers->pending = toAsk;
    for (int i = 0; i < toAsk; ++i) {
        reminders->requestAccess([job, answers](bool granted) {
            // Whichever thread an answer arrives on, the counting happens on the main thread, so
            // pending and allGranted need no lock.
            XVDispatchMainAsync([job, answers, granted] {
                answers->allGranted = answers->allGranted && granted;
                // With two requests answered yes and then no, the first leaves pending at 1 and
                // returns; the second brings it to 0, finds allGranted false and rejects. The
                // script is thus sent, or refused, once.
                if (--answers->pending > 0)
                    return;
                if (answers->allGranted)
                    run(job);
                else
                    settle(job, Settlement{Settlement::Kind::RejectPermission, {}, {}, {}, false});
            });
        });
    }
    return deferred.promise;
}

// A given path takes precedence over the source. Each failed check throws and returns at once,
// before the promise or the wait exists, so a refusal leaves nothing to undo.
platform::JSValue KesRunAppleScript(const std::optional<QString> &source, const std::optional<QString> &path,
                                    const platform::JSValue &options)
{
    const KesRuntimeFramePtr frame = KesJSRuntime::sharedInstance().currentFrame();
    if (!frame || !frame->allowsExternalScripts()) {
        // A frame that allows async globals but not external scripts lacks just the entitlement,
        // and the message says so. With no frame, or one that allows neither, the call came at the
        // wrong time.
        if (frame && frame->allowsAsyncGlobals())
            KesThrowJSException(QStringLiteral("Using runAppleScript requires the 'script' entitlement"));
        else
            KesThrowJSException(QStringLiteral("runAppleScript may not be used at this time"));
        return {};
    }
    const KesRuntimeHostPtr host = frame->host();
    const KesPackageReadingPtr reader = host ? host->packageReader() : nullptr;
    KesScriptRunnerRequestPtr request;
    if (path) {
        // Only the part after the last dot counts, in lower case: "tools/Run.SCPT" gives "scpt". A
        // name without a dot gives an empty suffix and is refused.
        const QString extension = QFileInfo(*path).suffix().toLower();
        if (extension == QLatin1String("applescript")) {
            const std::optional<QByteArray> contents =
                reader ? reader->contentsOfFileWithPath(*path) : std::nullopt;
            if (!contents) {
                KesThrowJSException(QStringLiteral("No file '%@' in the package"), *path);
                return {};
            }
            request = KesScriptRunnerRequest::requestWithSource(QString::fromUtf8(*contents));
        } else if (extension == QLatin1String("scpt")) {
            // A compiled script is sent as a path, so it needs a real file on disk, which only a
            // reader that also implements KesPackageMaterializing can give. The cast gives null
            // for other readers and for no reader, and that ends in the same exception as a
            // missing file.
            const auto *materializing = dynamic_cast<const KesPackageMaterializing *>(reader.get());
            const std::optional<QUrl> file = materializing && reader->containsFileWithPath(*path)
                                                 ? materializing->materializedPackageFileNamed(*path)
                                                 : std::nullopt;
            if (!file || !QFileInfo::exists(file->toLocalFile())) {
                KesThrowJSException(QStringLiteral("No file '%@' in the package"), *path);
                return {};
            }
            request = KesScriptRunnerRequest::requestWithCompiledScriptPath(file->toLocalFile());
        } else {
            KesThrowJSException(
                QStringLiteral("AppleScript file must have 'applescript' or 'scpt' extension"));
            return {};
        }
    } else {
        if (source.value_or(QString()).isEmpty()) {
            KesThrowJSException(QStringLiteral("Empty script"));
            return {};
        }
        request = KesScriptRunnerRequest::requestWithSource(*source);
    }

    const JSValue handler = property(options, QStringLiteral("handler"));
    const JSValue parameters = property(options, QStringLiteral("parameters"));
    // Parameters that are not an array are ignored. An empty array needs no handler name, because
    // there is nothing to pass.
    if (parameters.isArray()) {
        const unsigned count = unsigned(parameters.property(QStringLiteral("length")).toDouble());
        if (count > 0 && !handler.isString()) {
            KesThrowJSException(QStringLiteral("A handler name is required when giving parameters"));
            return {};
        }
        QVariantList values;
        for (unsigned i = 0; i < count; ++i) {
            const JSValue parameter = parameters.propertyAtIndex(i);
            // Checked before the conversion, which would drop other types silently and shift the
            // remaining handler arguments.
            if (!parameter.isString() && !parameter.isBoolean()) {
                KesThrowJSException(QStringLiteral("Parameters must be strings or booleans"));
                return {};
            }
            values << parameter.toVariant();
        }
        request->setParameters(KesAppleEventDescriptorsForParameters(values));
    }
    // A handler may be named without parameters; a handler value that is not a string is ignored
    // when no parameters are given.
    if (handler.isString())
        request->setHandlerName(handler.toString());

    QList<KesScriptPermission> permissions;
    const JSValue requested = property(options, QStringLiteral("permissions"));
    if (requested.isArray()) {
        const unsigned count = unsigned(requested.property(QStringLiteral("length")).toDouble());
        for (unsigned i = 0; i < count; ++i) {
            const JSValue entry = requested.propertyAtIndex(i);
            // Unknown entries throw here, where KesFilterScriptPermissions would skip them. A
            // repeated "reminders" is added again.
            if (!entry.isString() || entry.toString() != QLatin1String("reminders")) {
                KesThrowJSException(QStringLiteral("Unknown permission '%@'"), entry.toString());
                return {};
            }
            permissions << KesScriptPermission::Reminders;
        }
    }
    return KesRunScriptRunnerRequest(request, permissions, QStringLiteral("runAppleScript"));
}

// Asks for less than KesRunAppleScript: the frame must allow async globals, but external scripts
// are not checked.
platform::JSValue KesRunShortcut(const QString &name, const platform::JSValue &options)
{
    const KesRuntimeFramePtr frame = KesJSRuntime::sharedInstance().currentFrame();
    if (!frame || !frame->allowsAsyncGlobals()) {
        KesThrowJSException(QStringLiteral("runShortcut may not be used at this time"));
        return {};
    }
    if (name.isEmpty()) {
        KesThrowJSException(QStringLiteral("A shortcut name is required"));
        return {};
    }
    const JSValue inputValue = property(options, QStringLiteral("input"));
    QString input;
    // Text is passed on and a missing input stays an empty string, but null or a number is refused
    // and not turned into text.
    if (inputValue.isString()) {
        input = inputValue.toString();
    } else if (!inputValue.isUndefined()) {
        KesThrowJSException(QStringLiteral("input must be a string"));
        return {};
    }
    if (const KesRuntimeHostPtr host = frame->host())
        host->logFormat(QStringLiteral("Using AppleScript to run shortcut %@"), name);
    // The source is fixed, and the name and input travel as handler parameters. A shortcut called
    // Say "hi" therefore needs no escaping and can't break the script's syntax.
    const KesScriptRunnerRequestPtr request = KesScriptRunnerRequest::requestWithSource(QStringLiteral(
        "on runShortcut(theShortcut,theText)\n"
        "tell application \"Shortcuts Events\" to return run shortcut theShortcut with input theText\n"
        "end runShortcut"));
    // Has to name the handler defined in the source above, and the parameters below have to follow
    // its order: first the shortcut, then the text.
    request->setHandlerName(QStringLiteral("runShortcut"));
    request->setParameters(QList<KesAppleEventDescriptor>{KesAppleEventDescriptor::textDescriptor(name),
                                                          KesAppleEventDescriptor::textDescriptor(input)});
    return KesRunScriptRunnerRequest(request, {}, QStringLiteral("runShortcut"));
}
