#pragma once

// The program's scripting interface: the commands "appear", "show settings" (argument "pane") and "show
// icon picker", and the property enabled (the setting KesEnabled, the status menu's "Appear
// automatically"). Other programs reach it through the scripting endpoint (the session bus); perform()
// is the one place the commands arrive.

#include "Platform/scripting/ScriptingEndpoint.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class KesAppDelegate;

class KesApp : public platform::ScriptingCommands {
public:
    /// Error number of a refused command argument.
    static constexpr int ScriptErrorInvalidArgument = -50;

    struct CommandResult {
        int errorNumber = 0;
        QString errorString;
    };

    explicit KesApp(KesAppDelegate *delegate) : m_delegate(delegate) {}

    KesAppDelegate *appDelegate() const { return m_delegate; }

    /// Runs the named command with its arguments; an unknown name does nothing.
    CommandResult perform(const QString &commandName, const QVariantMap &arguments);

    bool enabled() override;
    void setEnabled(bool enabled) override;

    // The endpoint's calls, through perform().
    void appear() override;
    std::optional<QString> showSettings(const QString &pane) override;
    void showIconPicker() override;

private:
    KesAppDelegate *m_delegate;
};
