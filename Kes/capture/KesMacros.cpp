#include "Kes/capture/KesMacros.h"

#include "Kes/shell/core/KesConfig.h"
#include "XVKit/XVConfig.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVStringUtils.h"

#include "Platform/workspace/Workspace.h"

#include <QSet>

#include <mutex>

namespace {

struct Shared {
    std::mutex mutex;
    std::shared_ptr<const KesMacros> instance;
    bool observing = false;
};

Shared &shared()
{
    static auto *s = new Shared(); // used until exit
    return *s;
}

QString describe(const QVariant &item)
{
    return item.toString().isEmpty() ? QString::fromLatin1(item.typeName()) : item.toString();
}

class Expander {
public:
    explicit Expander(const QVariantMap &config) : m_config(config)
    {
        for (auto it = config.constBegin(); it != config.constEnd(); ++it)
            m_toDo.insert(it.key());
    }

    QHash<QString, QStringList> run()
    {
        // QVariantMap iterates by key, so the names are visited in a fixed order.
        for (auto it = m_config.constBegin(); it != m_config.constEnd(); ++it)
            if (m_toDo.contains(it.key()))
                process(it.key());
        return m_output;
    }

private:
    void process(const QString &name)
    {
        m_toDo.remove(name);
        m_inProgress.insert(name);
        QStringList collected;
        for (const QVariant &item : XVArrayFromStringOrArray(m_config.value(name))) {
            if (item.typeId() != QMetaType::QString) {
                XVLogError(QStringLiteral("Non-string object in macro, ignoring: %@"), describe(item));
                continue;
            }
            const QString text = item.toString();
            if (m_inProgress.contains(text)) {
                XVLogError(QStringLiteral("Self referential macro detected, ignoring: %@"), text);
                continue;
            }
            if (m_toDo.contains(text))
                process(text);
            const auto expanded = m_output.constFind(text);
            if (expanded != m_output.constEnd())
                collected += *expanded;
            else
                collected.append(text);
        }
        m_inProgress.remove(name);
        m_output.insert(name, collected);
    }

    const QVariantMap &m_config;
    QSet<QString> m_toDo;
    QSet<QString> m_inProgress;
    QHash<QString, QStringList> m_output;
};

} // namespace

std::shared_ptr<const KesMacros> KesMacros::sharedInstance()
{
    Shared &s = shared();
    {
        std::lock_guard lock(s.mutex);
        if (s.observing)
            return s.instance;
        s.observing = true;
    }
    // The token is kept for the life of the process: the shared set follows every change.
    static const auto token = KesConfig::loadWithBlock([] {
        const std::shared_ptr<platform::Workspace> workspace = platform::Workspace::shared();
        QStringList noCopyApps;
        for (const QString &category : NoCopyShortcutCategories)
            noCopyApps += workspace->installedApplicationsInCategory(category);
        auto macros = std::make_shared<const KesMacros>(addingNoCopyShortcutApps(
            addingTerminals(XVConfigUtils::dictionaryWithConfigName(QStringLiteral("Macros")),
                            workspace->installedApplicationsInCategory(TerminalCategory)),
            noCopyApps));
        std::lock_guard lock(shared().mutex);
        shared().instance = std::move(macros);
    });
    (void)token;
    std::lock_guard lock(s.mutex);
    return s.instance;
}

QVariantMap KesMacros::addingTerminals(const QVariantMap &config, const QStringList &terminalIds)
{
    return addingToMacro(config, TerminalsMacro, terminalIds);
}

QVariantMap KesMacros::addingNoCopyShortcutApps(const QVariantMap &config, const QStringList &appIds)
{
    return addingToMacro(config, NoCopyShortcutAppsMacro, appIds);
}

QVariantMap KesMacros::addingToMacro(const QVariantMap &config, const QString &macro, const QStringList &ids)
{
    if (ids.isEmpty())
        return config;
    QVariantList items = XVArrayFromStringOrArray(config.value(macro));
    for (const QString &id : ids) {
        if (!items.contains(id))
            items.append(id);
    }
    QVariantMap result = config;
    result.insert(macro, items);
    return result;
}

KesMacros::KesMacros(const QVariantMap &config) : m_macros(Expander(config).run()) {}

QStringList KesMacros::expandMacro(const QString &name) const
{
    return expandMacroArray({name});
}

QStringList KesMacros::expandMacroArray(const QStringList &items) const
{
    QStringList expanded;
    expanded.reserve(items.size());
    for (const QString &item : items) {
        const auto it = m_macros.constFind(item);
        if (it != m_macros.constEnd())
            expanded += *it;
        else
            expanded.append(item);
    }
    return expanded;
}

QString KesMacros::description() const
{
    QStringList names = m_macros.keys();
    names.sort();
    QStringList parts;
    for (const QString &name : names)
        parts.append(name + QStringLiteral(" = (") + m_macros.value(name).join(QStringLiteral(", ")) +
                     QLatin1Char(')'));
    return QLatin1Char('{') + parts.join(QStringLiteral("; ")) + QLatin1Char('}');
}
