#pragma once

// A script-run fixture whose context has the script globals `util`, `pasteboard`, the timers and
// XMLHttpRequest, and whose host records its debug output.

#include "Kes/runtime/api/KesExtensionPasteboard.h"
#include "Kes/runtime/KesExtensionUtils.h"
#include "Kes/runtime/KesXHR.h"

#include "ScriptRunFixture.h"

#include <QStringList>

#include <mutex>

namespace runtimetest {

class RecordingHost : public VersionedHost {
public:
    explicit RecordingHost(bool network = true) : m_network(network) {}
    bool hasNetworkEntitlement() const override { return m_network; }
    bool debugOutputEnabled() const override { return true; }
    void writeDebugOutputMessage(const QString &message) const override
    {
        std::lock_guard lock(m_mutex);
        m_messages.append(message);
    }
    QStringList messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    bool m_network;
    mutable std::mutex m_mutex;
    mutable QStringList m_messages;
};

class ScriptGlobalsFixture : public ScriptRunFixture {
protected:
    void SetUp() override { useHost(std::make_shared<RecordingHost>()); }

    void useHost(std::shared_ptr<RecordingHost> host)
    {
        m_recording = host;
        makeContext(host);
        KesJSQueues::runSyncOnJSQueue([this] {
            platform::JSContextPtr context = m_global->value().context();
            KesExtensionUtils::extend(context);
            KesExtensionPasteboard::extend(context);
            KesXHR::extend(context);
        });
    }

    /// The message of what the expression throws, or "no throw".
    QString thrown(const QString &expression)
    {
        const std::shared_ptr<KesJSRef> value = evaluate(
            QStringLiteral("(() => { try { %1; return 'no throw'; } catch (e) { return e.message; } })()")
                .arg(expression));
        return KesJSQueues::runSyncOnJSQueue([&] { return value ? value->value().toString() : QString(); });
    }

    /// Runs the body as the function "f" of the phase and returns its result.
    KesExecutionResultPtr runBody(const QString &body, KesRuntimePhase phase = KesRuntimePhase::Harness)
    {
        return run(callOf(QStringLiteral("f"), QStringLiteral("{ f() { %1 } }").arg(body), phase));
    }

    /// The run's value as JSON (population keeps it as a script value, other phases as a native one).
    QString resultJSON(const KesExecutionResultPtr &result)
    {
        return KesJSQueues::runSyncOnJSQueue([&] {
            if (std::shared_ptr<KesJSRef> ref = result->jsRef())
                return ref->value().toJSON();
            return m_global->value().context()->makeValue(result->value()).toJSON();
        });
    }
    /// The run's value as text.
    QString resultText(const KesExecutionResultPtr &result)
    {
        return KesJSQueues::runSyncOnJSQueue([&] {
            if (std::shared_ptr<KesJSRef> ref = result->jsRef())
                return ref->value().toString();
            return result->value().toString();
        });
    }

    std::shared_ptr<RecordingHost> m_recording;
};

} // namespace runtimetest
