#pragma once

// The scripting commands on the session bus: methods Appear(), ShowSettings(s pane) and ShowIconPicker()
// and the read-write property Enabled (b) of the interface com.harrowind.kestrix at /com/harrowind/kestrix.
// A refused ShowSettings answers org.freedesktop.DBus.Error.InvalidArgs with the refusal's text. Enabled
// is written through org.freedesktop.DBus.Properties.Set and announced with PropertiesChanged.

#include "Platform/scripting/ScriptingEndpoint.h"

#include <memory>

namespace platform {

class DBusScriptingObject;

class DBusScriptingEndpoint final : public ScriptingEndpoint {
public:
    DBusScriptingEndpoint();
    ~DBusScriptingEndpoint() override;

    bool start(std::weak_ptr<ScriptingCommands> commands, QString *reason) override;
    void stop() override;
    void enabledDidChange(bool enabled) override;

private:
    std::unique_ptr<DBusScriptingObject> m_object;
    bool m_registered = false;
};

} // namespace platform
