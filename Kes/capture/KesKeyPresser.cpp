#include "Kes/capture/KesKeyPresser.h"

#include "Kes/runtime/KesJSHelper.h"
#include "Kes/runtime/KesRuntimeCurrent.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVKeyCommander.h"
#include "XVKit/XVKeyConverter.h"

#include "Platform/foundation/StringFormat.h"
#include "Platform/foundation/VariantKinds.h"
#include "Platform/keyboard/Keyboard.h"
#include "Platform/workspace/Workspace.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace {

const QString kTargetApp = QStringLiteral("app");
const QString kTargetHid = QStringLiteral("hid");
const QString kTargetSession = QStringLiteral("session");

const QHash<QString, qint64> &namedKeys()
{
    static const QHash<QString, qint64> keys{
        {QStringLiteral("delete"), 51}, {QStringLiteral("down"), 125},  {QStringLiteral("escape"), 53},
        {QStringLiteral("f1"), 122},    {QStringLiteral("f2"), 120},    {QStringLiteral("f3"), 99},
        {QStringLiteral("f4"), 118},    {QStringLiteral("f5"), 96},     {QStringLiteral("f6"), 97},
        {QStringLiteral("f7"), 98},     {QStringLiteral("f8"), 100},    {QStringLiteral("f9"), 101},
        {QStringLiteral("f10"), 109},   {QStringLiteral("f11"), 103},   {QStringLiteral("f12"), 111},
        {QStringLiteral("f13"), 105},   {QStringLiteral("f14"), 107},   {QStringLiteral("f15"), 113},
        {QStringLiteral("f16"), 106},   {QStringLiteral("f17"), 64},    {QStringLiteral("f18"), 79},
        {QStringLiteral("f19"), 80},    {QStringLiteral("f20"), 90},    {QStringLiteral("left"), 123},
        {QStringLiteral("return"), 36}, {QStringLiteral("right"), 124}, {QStringLiteral("space"), 49},
        {QStringLiteral("tab"), 48},    {QStringLiteral("up"), 126},
    };
    return keys;
}

// 0 marks the wait words, which add no flag.
const QHash<QString, quint64> &modifierWords()
{
    static const QHash<QString, quint64> words{
        {QStringLiteral("command"), platform::KeyFlagCommand},
        {QStringLiteral("cmd"), platform::KeyFlagCommand},
        {QStringLiteral("\u2318"), platform::KeyFlagCommand},
        {QStringLiteral("shift"), platform::KeyFlagShift},
        {QStringLiteral("\u21e7"), platform::KeyFlagShift},
        {QStringLiteral("option"), platform::KeyFlagOption},
        {QStringLiteral("opt"), platform::KeyFlagOption},
        {QStringLiteral("\u2325"), platform::KeyFlagOption},
        {QStringLiteral("control"), platform::KeyFlagControl},
        {QStringLiteral("ctrl"), platform::KeyFlagControl},
        {QStringLiteral("\u2303"), platform::KeyFlagControl},
        {QStringLiteral("^"), platform::KeyFlagControl},
        {QStringLiteral("fn"), platform::KeyFlagFunction},
        {QStringLiteral("numpad"), platform::KeyFlagNumericPad},
        {QStringLiteral("wait"), 0},
        {QStringLiteral("sleep"), 0},
    };
    return words;
}

struct ClockState {
    std::mutex mutex;
    KesKeyPresser::Clock clock;
};

ClockState &clockState()
{
    static auto *state = new ClockState; // leaked: read on the key-press queue until exit
    return *state;
}

KesKeyPresser::Clock currentClock()
{
    ClockState &state = clockState();
    std::lock_guard lock(state.mutex);
    if (state.clock.now && state.clock.sleep)
        return state.clock;
    return {
        [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        },
        [](double seconds) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        }};
}

void hostLog(const KesRuntimeHostPtr &host, const QString &format, const QVariantList &arguments = {})
{
    if (host)
        host->logMessageFormat(format, arguments);
}

// Most keys are camel case already ("keyCode"); only the others go to the script module.
QString camelCase(const QString &key)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z]+(?:[A-Z][a-z]+)*$"));
    if (plain.match(key).hasMatch())
        return key;
    const QString converted =
        KesJSHelper::callStringFunction(QStringLiteral("camelCase"), QStringLiteral("case-anything"), {key});
    return converted.isNull() ? QString(QLatin1String("")) : converted;
}

QVariant camelCasedKeys(const QVariant &value);

QVariantList camelCasedElements(const QVariantList &list)
{
    QVariantList out;
    for (const QVariant &element : list) {
        // Arrays inside arrays are kept as they are.
        out.append(element.typeId() == QMetaType::QVariantList ? element : camelCasedKeys(element));
    }
    return out;
}

QVariant camelCasedKeys(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return value;
    QVariantMap out;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QVariant &entry = it.value();
        out.insert(camelCase(it.key()), entry.typeId() == QMetaType::QVariantList
                                            ? QVariant(camelCasedElements(entry.toList()))
                                            : camelCasedKeys(entry));
    }
    return out;
}

bool isNumber(const QVariant &value)
{
    return platform::isIntegerTypeId(value.typeId()) || value.typeId() == QMetaType::Double ||
           value.typeId() == QMetaType::Float;
}

} // namespace

KesKeyPresser::KesKeyPresser(std::weak_ptr<KesEvent> event) : m_event(std::move(event)) {}

void KesKeyPresser::prepare()
{
    XVKeyConverter::refresh();
}

void KesKeyPresser::prepareCommand(const QString &)
{
    prepare();
}

platform::DispatchQueueRef KesKeyPresser::pressQueue()
{
    // Leaked: presses may still be queued at exit.
    static auto *queue =
        new platform::DispatchQueueRef(platform::DispatchQueue::create("com.harrowind.kestrix.keypress"));
    return *queue;
}

void KesKeyPresser::afterQueuedPresses(std::function<void()> block)
{
    pressQueue()->async(std::move(block));
}

void KesKeyPresser::pressSequence(const QList<KesKeySequenceEntry> &sequence, const QString &target,
                                  const KesCancellationTokenPtr &stopToken, Completion completion)
{
    const KesRuntimeHostPtr host = KesCurrentRuntimeHost();
    const KesEventPtr owner = event();
    const qint32 pid = owner ? owner->pid() : 0;
    pressQueue()->async([sequence, target, pid, host, stopToken, completion = std::move(completion)] {
        runSequence(sequence, target, pid, host, stopToken, completion);
    });
}

void KesKeyPresser::runSequence(const QList<KesKeySequenceEntry> &sequence, const QString &target,
                                qint32 appPid, const KesRuntimeHostPtr &host,
                                const KesCancellationTokenPtr &stopToken, const Completion &completion)
{
    auto complete = [&completion](const QString &error) {
        if (completion)
            completion(error);
    };
    if (XVDefaults::defaults().boolForKey(QStringLiteral("SimulateKeyPressFailure"))) {
        complete(QStringLiteral("Simulated key press failure"));
        return;
    }
    QString failure;
    try {
        for (const KesKeySequenceEntry &entry : sequence) {
            if (stopToken && stopToken->isCancelled()) {
                hostLog(host, QStringLiteral("Stop received, aborting keypresses"));
                break;
            }
            if (const XVKeyComboPtr *combo = std::get_if<XVKeyComboPtr>(&entry); combo && *combo) {
                hostLog(host, QStringLiteral("Pressing key combo %@ (target %@)"),
                        {(*combo)->description(), target});
                pressNowOnQueue(*combo, target, appPid, host);
            } else if (const double *seconds = std::get_if<double>(&entry)) {
                hostLog(host, QStringLiteral("Waiting for %@ s"), {*seconds});
                waitOnQueueForInterval(*seconds, stopToken);
            }
        }
    } catch (const std::exception &exception) {
        failure = QString::fromUtf8(exception.what());
        if (failure.isEmpty())
            failure = QStringLiteral("exception");
    } catch (...) {
        failure = QStringLiteral("unknown exception");
    }
    complete(failure);
}

void KesKeyPresser::pressNowOnQueue(const XVKeyComboPtr &combo, const QString &target, qint32 appPid,
                                    const KesRuntimeHostPtr &host)
{
    if (!combo)
        return;
    if (target == kTargetApp) {
        combo->pressToPid(liveTargetPidForPid(appPid)); // 0: the session tap
    } else if (target == kTargetHid) {
        combo->pressAtTap(platform::KeyTapHid);
    } else {
        if (target != kTargetSession)
            hostLog(host, QStringLiteral("Unrecognized target '%@', falling back to '%@'"),
                    {target, kTargetSession});
        combo->pressAtTap(platform::KeyTapSession);
    }
}

void KesKeyPresser::performCommand(const QString &command)
{
    const XVKeyComboPtr combo = XVKeyCommander::sharedInstance().keyComboForCommand(command);
    if (!combo)
        return;
    pressQueue()->sync([&combo] { combo->pressAtTap(platform::KeyTapSession); });
}

qint32 KesKeyPresser::liveTargetPidForPid(qint32 pid)
{
    if (pid <= 0 || XVDefaults::defaults().boolForKey(QStringLiteral("DisableTargetedKeys")))
        return 0;
    if (pid == qint32(QCoreApplication::applicationPid()))
        return 0;
    if (!platform::Workspace::shared()->applicationForPid(pid))
        return 0;
    return pid;
}

void KesKeyPresser::waitOnQueueForInterval(double seconds, const KesCancellationTokenPtr &stopToken)
{
    const Clock clock = currentClock();
    const double deadline = clock.now() + seconds;
    if (stopToken && stopToken->isCancelled())
        return;
    for (;;) {
        const double remaining = deadline - clock.now();
        if (remaining <= 0)
            return;
        clock.sleep(std::min(remaining, WaitPollSeconds));
        if (stopToken && stopToken->isCancelled())
            return;
    }
}

void KesKeyPresser::setClockForTesting(Clock clock)
{
    ClockState &state = clockState();
    std::lock_guard lock(state.mutex);
    state.clock = std::move(clock);
}

QVariant KesKeyPresser::parseString(const QString &text)
{
    static const QRegularExpression hexCode(QStringLiteral("^0x[0-9a-f]{1,2}$"));
    static const QRegularExpression decimalCode(QStringLiteral("^[0-9]{1,4}$"));

    QStringList words = text.split(QLatin1Char(' '));
    if (words.isEmpty())
        return {};
    for (QString &word : words)
        word = word.toLower();
    const QString keyWord = words.takeLast();

    std::optional<qint64> code;
    if (const auto named = namedKeys().constFind(keyWord); named != namedKeys().constEnd())
        code = *named;
    else if (hexCode.match(keyWord).hasMatch())
        code = keyWord.mid(2).toLongLong(nullptr, 16);
    else if (decimalCode.match(keyWord).hasMatch())
        code = keyWord.toLongLong();
    const std::optional<QString> keyChar =
        keyWord.size() == 1 ? std::optional<QString>(keyWord.toUpper()) : std::nullopt;
    if (!code && !keyChar)
        return {};

    quint64 flags = 0;
    bool wait = false;
    for (const QString &word : std::as_const(words)) {
        const auto found = modifierWords().constFind(word);
        if (found == modifierWords().constEnd())
            return {};
        if (*found == 0) {
            wait = true;
            continue;
        }
        if (flags & *found)
            return {};
        flags |= *found;
    }

    if (wait) {
        if (words.size() == 1 && code)
            return QVariant::fromValue(*code);
        return {};
    }
    QVariantMap combo{{QStringLiteral("modifiers"), QVariant::fromValue(qint64(flags))}};
    if (code && *code >= 10)
        combo.insert(QStringLiteral("keyCode"), QVariant::fromValue(*code));
    else if (keyChar)
        combo.insert(QStringLiteral("keyChar"), *keyChar);
    else
        return {}; // "0x05" or "07": a small code written long would name no key at all
    return combo;
}

KesKeySequenceEntry KesKeyPresser::sequenceEntryForObject(const QVariant &object, QString *invalidReason)
{
    QVariant result;
    if (object.typeId() == QMetaType::QVariantMap)
        result = object;
    else if (object.typeId() == QMetaType::QString)
        result = parseString(object.toString());
    else if (isNumber(object))
        result = QVariantMap{{QStringLiteral("keyCode"), object}, {QStringLiteral("modifiers"), 0}};

    if (isNumber(result)) {
        const qint64 milliseconds = result.toLongLong();
        if (milliseconds >= 0 && milliseconds <= MaxWaitMs)
            return double(milliseconds) / 1000.0;
        if (invalidReason)
            *invalidReason = platform::format(QStringLiteral("Invalid wait interval (min %@, max %@): %@"), 0,
                                              MaxWaitMs, result);
        return {};
    }
    if (result.typeId() == QMetaType::QVariantMap)
        return XVKeyCombo::withPlistRepresentation(camelCasedKeys(result).toMap());
    if (invalidReason)
        *invalidReason = platform::format(QStringLiteral("Invalid key combo: %@"), object);
    return {};
}
