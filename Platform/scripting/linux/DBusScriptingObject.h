#pragma once

// The QtDBus object behind DBusScriptingEndpoint: its slots and property are what the bus sees.

#include "Platform/scripting/ScriptingEndpoint.h"

#include <QDBusContext>
#include <QObject>

namespace platform {

class DBusScriptingObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.harrowind.kestrix")
    Q_PROPERTY(bool Enabled READ enabled WRITE setEnabled)
public:
    explicit DBusScriptingObject(std::weak_ptr<ScriptingCommands> commands);

    bool enabled() const;
    void setEnabled(bool enabled);

public slots:
    void Appear();
    void ShowSettings(const QString &pane);
    void ShowIconPicker();

private:
    std::weak_ptr<ScriptingCommands> m_commands;
};

} // namespace platform
