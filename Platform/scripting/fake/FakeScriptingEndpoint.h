#pragma once

// An endpoint for tests: they send the commands as another program would, and read the announcements.

#include "Platform/scripting/ScriptingEndpoint.h"

#include <QList>

namespace platform {

class FakeScriptingEndpoint final : public ScriptingEndpoint {
public:
    bool start(std::weak_ptr<ScriptingCommands> commands, QString *reason) override;
    void stop() override;
    void enabledDidChange(bool enabled) override { m_announced.append(enabled); }

    bool isStarted() const { return !m_commands.expired(); }
    /// The handler, as the commands reach it; null before start or after stop.
    std::shared_ptr<ScriptingCommands> commands() const { return m_commands.lock(); }
    /// Every enabled value announced, in order.
    QList<bool> announced() const { return m_announced; }
    void setRefusal(const QString &reason) { m_refusal = reason; }

private:
    std::weak_ptr<ScriptingCommands> m_commands;
    QList<bool> m_announced;
    QString m_refusal;
};

} // namespace platform
