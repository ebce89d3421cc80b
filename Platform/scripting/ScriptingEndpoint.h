#pragma once

// Where other programs send the program its scripting commands: "appear", "show settings" with an
// optional pane, "show icon picker", and the property enabled. The Linux implementation is the object
// /com/harrowind/kestrix with the interface com.harrowind.kestrix on the session bus, under the service
// name com.harrowind.kestrix; tests install the fake and send the commands by hand.

#include <QString>

#include <memory>
#include <optional>

namespace platform {

/// What the commands do; called on the main thread.
class ScriptingCommands {
public:
    virtual ~ScriptingCommands();
    virtual void appear() = 0;
    /// An empty pane means none was given. A refusal gives the error text the caller receives.
    virtual std::optional<QString> showSettings(const QString &pane) = 0;
    virtual void showIconPicker() = 0;
    virtual bool enabled() = 0;
    virtual void setEnabled(bool enabled) = 0;
};

class ScriptingEndpoint {
public:
    inline static const QString ServiceName = QStringLiteral("com.harrowind.kestrix");
    inline static const QString ObjectPath = QStringLiteral("/com/harrowind/kestrix");
    inline static const QString InterfaceName = QStringLiteral("com.harrowind.kestrix");

    virtual ~ScriptingEndpoint();
    /// Starts taking commands for the handler (held weakly); false with a reason when they cannot
    /// arrive. Main thread.
    virtual bool start(std::weak_ptr<ScriptingCommands> commands, QString *reason) = 0;
    virtual void stop() = 0;
    /// Tells listeners that enabled changed (PropertiesChanged on D-Bus). Main thread.
    virtual void enabledDidChange(bool enabled) = 0;

    /// The installed endpoint; the D-Bus implementation until another is installed. Thread-safe.
    static std::shared_ptr<ScriptingEndpoint> shared();
    /// Installs an endpoint (nullptr restores the D-Bus implementation). Thread-safe.
    static void setShared(std::shared_ptr<ScriptingEndpoint> endpoint);
};

} // namespace platform
