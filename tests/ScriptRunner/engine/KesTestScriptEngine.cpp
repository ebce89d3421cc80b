/*
 * Splits a script's text into top-level lines and named handlers when it is loaded, and interprets
 * the chosen lines anew on each run. Both ways of loading end in the same parser, and both ways of
 * running end in the same line interpreter. The load and event counters and the last event are
 * updated along the way, so tests can tell a cache hit from a load and inspect what was sent.
 */
#include "KesTestScriptEngine.h"

#include "ScriptRunner/protocol/KesScriptRunnerResponse.h"

#include <QFile>
#include <QHash>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

class TestScript final : public KesScriptEngine::Script {
public:
    QStringList topLevel;
    QHash<QString, QStringList> handlers;
};

// Runs lines until the first return, error or throw; a command it does not know is skipped.
KesScriptEngine::RunResult runLines(const QStringList &lines, const QList<KesAppleEventDescriptor> &params)
{
    using D = KesAppleEventDescriptor;
    for (const QString &line : lines) {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        // Everything after the first space, with inner spaces kept: "return text secret words"
        // gives "text secret words", and the next split leaves "secret words" as the value.
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (command == QLatin1String("sleep")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(rest.toInt()));
        } else if (command == QLatin1String("return")) {
            const QString kind = rest.section(QLatin1Char(' '), 0, 0);
            const QString value = rest.section(QLatin1Char(' '), 1);
            if (kind == QLatin1String("text"))
                return {D::textDescriptor(value), {}};
            if (kind == QLatin1String("int"))
                return {D::integerDescriptor(value.toLongLong()), {}};
            if (kind == QLatin1String("params"))
                return {D::listDescriptor(params), {}};
            if (kind == QLatin1String("list")) {
                QList<D> items;
                for (const QString &item : value.split(QLatin1Char('|')))
                    items.append(D::textDescriptor(item));
                return {D::listDescriptor(items), {}};
            }
            // Reached for "return empty", and also for any kind not handled above.
            return {D(), {}};
        } else if (command == QLatin1String("error")) {
            const QString number = rest.section(QLatin1Char(' '), 0, 0);
            const QString message = rest.section(QLatin1Char(' '), 1);
            KesScriptEngine::ErrorInfo error;
            // The number stays unset for a bare "error" and for "error none", so callers can tell
            // "no number" from zero.
            if (!number.isEmpty() && number != QLatin1String("none"))
                error.number = number.toLongLong();
            error.message = message;
            return {std::nullopt, error};
        } else if (command == QLatin1String("throw")) {
            throw std::runtime_error(rest.toStdString());
        }
    }
    return {D(), {}};
}

} // namespace

KesScriptEngine::LoadResult KesTestScriptEngine::createScript(const QString &source)
{
    // Counted before the check below, so a source that cannot be created counts as a load too.
    ++m_loads;
    if (source.startsWith(QLatin1String("!uncompilable")))
        return {LoadStatus::Failed, nullptr, {std::nullopt, QStringLiteral("syntax error")}};
    auto script = std::make_shared<TestScript>();
    QString handler;
    for (const QString &raw : source.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("on "))) {
            handler = line.mid(3).trimmed();
            // The lookup alone inserts an empty list. A handler without lines therefore exists and
            // returns the empty value, and is not reported as missing.
            script->handlers[handler];
        } else if (line == QLatin1String("end")) {
            // An empty handler name means that lines go to the top level again.
            handler.clear();
        } else if (!handler.isEmpty()) {
            script->handlers[handler].append(line);
        } else {
            script->topLevel.append(line);
        }
    }
    return {LoadStatus::Loaded, script, {}};
}

KesScriptEngine::LoadResult KesTestScriptEngine::loadCompiledScript(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Counted here because createScript() is not reached; for a file that opens, the count
        // happens there, so each load counts once.
        ++m_loads;
        return {LoadStatus::Failed, nullptr, {-43, QString()}};
    }
    return createScript(QString::fromUtf8(file.readAll()));
}

KesScriptEngine::RunResult KesTestScriptEngine::run(Script &script)
{
    // The cast is unchecked: the script must be one that this engine created.
    return runLines(static_cast<TestScript &>(script).topLevel, {});
}

KesScriptEngine::RunResult KesTestScriptEngine::executeEvent(Script &script, const KesAppleEvent &event)
{
    ++m_events;
    // Stored before the checks, so a test can look at a rejected event as well.
    m_lastEvent = event;
    const auto name = event.parameter(KesAppleEvent::kKeySubroutineName);
    if (event.eventClass != KesAppleEvent::kClassAppleScript ||
        event.eventId != KesAppleEvent::kIdCallSubroutine || !name || !name->stringValue())
        return {std::nullopt, {-1708, QStringLiteral("not a handler call")}};
    const auto &handlers = static_cast<TestScript &>(script).handlers;
    // A const lookup, because indexing a non-const hash would add the missing handler as an empty
    // one.
    const auto it = handlers.constFind(*name->stringValue());
    if (it == handlers.cend())
        return {std::nullopt,
                {kKesHandlerNotFoundErrorNumber,
                 QStringLiteral("\u00abscript\u00bb doesn\u2019t understand the \u201c%1\u201d message.")
                     .arg(*name->stringValue())}};
    const auto params = event.parameter(KesAppleEvent::kKeyDirectObject);
    return runLines(*it, params ? params->items() : QList<KesAppleEventDescriptor>());
}
