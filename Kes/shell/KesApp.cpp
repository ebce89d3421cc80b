/*
 * Maps each scripting call to a named command and runs it on the delegate, so the typed methods
 * and perform() share one path. The enabled property skips that path and reads or writes the
 * stored setting.
 */
#include "Kes/shell/KesApp.h"

#include "Kes/shell/KesAppDelegate.h"
#include "XVKit/XVDefaults.h"

#include "Platform/foundation/StringFormat.h"

namespace {
const QString kEnabledKey = QStringLiteral("KesEnabled");
const QString kPaneArgument = QStringLiteral("pane");
} // namespace

KesApp::CommandResult KesApp::perform(const QString &commandName, const QVariantMap &arguments)
{
    if (commandName == QLatin1String("appear")) {
        m_delegate->appear();
    } else if (commandName == QLatin1String("show settings")) {
        const QString pane = arguments.value(kPaneArgument).toString();
        if (!m_delegate->showPrefsWithPane(pane))
            return {ScriptErrorInvalidArgument,
                    platform::format(QStringLiteral("Invalid settings pane name: \"%@\""), pane)};
    } else if (commandName == QLatin1String("show icon picker")) {
        m_delegate->showIconPicker();
    }
    // Unknown names end here too and report error number 0, just like a command that ran.
    return {};
}

bool KesApp::enabled()
{
    return XVDefaults::defaults().boolForKey(kEnabledKey);
}

void KesApp::setEnabled(bool enabled)
{
    XVDefaults::defaults().setObject(enabled, kEnabledKey);
}

void KesApp::appear()
{
    perform(QStringLiteral("appear"), {});
}

std::optional<QString> KesApp::showSettings(const QString &pane)
{
    QVariantMap arguments;
    // An empty pane is left out; perform() reads the missing argument back as an empty string, and
    // the delegate then opens the settings without switching panes.
    if (!pane.isEmpty())
        arguments.insert(kPaneArgument, pane);
    const CommandResult result = perform(QStringLiteral("show settings"), arguments);
    if (result.errorNumber != 0)
        return result.errorString;
    return std::nullopt;
}

void KesApp::showIconPicker()
{
    perform(QStringLiteral("show icon picker"), {});
}
