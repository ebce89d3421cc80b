#include "Kes/shell/core/KesConfigChanges.h"

#include "Platform/foundation/StringFormat.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

namespace {

const QString kPolicy = QStringLiteral("Policy");
const QString kMacros = QStringLiteral("Macros");
const QString kConstants = QStringLiteral("Constants");
constexpr qsizetype kMaxValueLength = 60;

QString valueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return platform::format(QStringLiteral("a dictionary of %@ entries"),
                                QString::number(value.toMap().size()));
    case QMetaType::QVariantList:
        return platform::format(QStringLiteral("a list of %@ items"), QString::number(value.toList().size()));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    case QMetaType::QDateTime:
        return value.toDateTime().toUTC().toString(Qt::ISODate);
    case QMetaType::QString: {
        QString text = value.toString();
        if (text.size() > kMaxValueLength)
            text = text.left(kMaxValueLength) + QStringLiteral("…");
        return QStringLiteral("\"%1\"").arg(text);
    }
    default:
        return value.toString();
    }
}

QString itemsText(const QVariantList &items)
{
    QStringList texts;
    for (const QVariant &item : items)
        texts << valueText(item);
    return texts.join(QStringLiteral(", "));
}

QStringList sortedKeys(const QVariantMap &a, const QVariantMap &b)
{
    QSet<QString> keys;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it)
        keys.insert(it.key());
    for (auto it = b.constBegin(); it != b.constEnd(); ++it)
        keys.insert(it.key());
    QStringList sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

void describeList(const QString &name, const QVariantList &before, const QVariantList &after,
                  QStringList &lines)
{
    QVariantList added, removed;
    for (const QVariant &item : after)
        if (!before.contains(item))
            added << item;
    for (const QVariant &item : before)
        if (!after.contains(item))
            removed << item;
    if (!added.isEmpty())
        lines << platform::format(QStringLiteral("Adds to %@: %@."), name, itemsText(added));
    if (!removed.isEmpty())
        lines << platform::format(QStringLiteral("Removes from %@: %@."), name, itemsText(removed));
    if (added.isEmpty() && removed.isEmpty())
        lines << platform::format(QStringLiteral("Reorders %@."), name);
}

void describeEntry(const QString &name, const QVariant &before, const QVariant &after, QStringList &lines)
{
    if (before == after)
        return;
    if (!before.isValid())
        lines << platform::format(QStringLiteral("Adds %@: %@."), name, valueText(after));
    else if (!after.isValid())
        lines << platform::format(QStringLiteral("Removes %@."), name);
    else if (before.typeId() == QMetaType::QVariantList && after.typeId() == QMetaType::QVariantList)
        describeList(name, before.toList(), after.toList(), lines);
    else if (before.typeId() == QMetaType::QVariantMap && after.typeId() == QMetaType::QVariantMap &&
             (before.toMap().isEmpty() || valueText(before) == valueText(after)))
        lines << platform::format(QStringLiteral("Changes %@."), name);
    else
        lines << platform::format(QStringLiteral("Changes %@ from %@ to %@."), name, valueText(before),
                                  valueText(after));
}

/// The macro names (":name:") that a rule's tests use.
void collectMacroNames(const QVariant &value, QSet<QString> &names)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text.size() > 2 && text.startsWith(QLatin1Char(':')) && text.endsWith(QLatin1Char(':')))
            names.insert(text);
    } else if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : value.toList())
            collectMacroNames(item, names);
    } else if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            collectMacroNames(it.value(), names);
    }
}

bool isServiceAddress(const QString &key, const QVariant &value)
{
    if (key.endsWith(QLatin1String("Base")))
        return true;
    const QString text = value.typeId() == QMetaType::QString ? value.toString() : QString();
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

} // namespace

QStringList KesConfigChanges::describe(const QVariantMap &current, const QVariantMap &proposed)
{
    QStringList lines;
    for (const QString &section : sortedKeys(current, proposed)) {
        const QVariant before = current.value(section);
        const QVariant after = proposed.value(section);
        if (before == after)
            continue;
        if (before.typeId() == QMetaType::QVariantMap && after.typeId() == QMetaType::QVariantMap) {
            const QVariantMap b = before.toMap();
            const QVariantMap a = after.toMap();
            for (const QString &key : sortedKeys(b, a))
                describeEntry(platform::format(QStringLiteral("%@ %@"), section, key), b.value(key),
                              a.value(key), lines);
        } else {
            describeEntry(section, before, after, lines);
        }
    }
    return lines;
}

QStringList KesConfigChanges::refusals(const QVariantMap &shipped, const QVariantMap &current,
                                       const QVariantMap &proposed)
{
    QStringList refused;
    const QVariantMap proposedPolicy = proposed.value(kPolicy).toMap();
    QVariantMap rules = shipped.value(kPolicy).toMap();
    const QVariantMap currentPolicy = current.value(kPolicy).toMap();
    for (auto it = currentPolicy.constBegin(); it != currentPolicy.constEnd(); ++it)
        rules.insert(it.key(), it.value());
    QSet<QString> macroNames;
    for (auto it = rules.constBegin(); it != rules.constEnd(); ++it) {
        collectMacroNames(it.value(), macroNames);
        const auto kept = proposedPolicy.constFind(it.key());
        if (kept == proposedPolicy.constEnd())
            refused << platform::format(
                QStringLiteral("A configuration file may not remove the Policy rule %@."), it.key());
        else if (*kept != it.value())
            refused << platform::format(
                QStringLiteral("A configuration file may not change the Policy rule %@."), it.key());
    }

    // A rule over a list is only as good as the list: its items may grow, never shrink.
    const QVariantMap currentMacros = current.value(kMacros).toMap();
    const QVariantMap proposedMacros = proposed.value(kMacros).toMap();
    QStringList macros(macroNames.begin(), macroNames.end());
    std::sort(macros.begin(), macros.end());
    for (const QString &macro : macros) {
        const QVariantList after = proposedMacros.value(macro).toList();
        for (const QVariant &item : currentMacros.value(macro).toList()) {
            if (!after.contains(item)) {
                refused << platform::format(
                    QStringLiteral(
                        "A configuration file may not remove items from the list %@, which a Policy "
                        "rule uses."),
                    macro);
                break;
            }
        }
    }

    const QVariantMap before = current.value(kConstants).toMap();
    const QVariantMap after = proposed.value(kConstants).toMap();
    for (const QString &key : sortedKeys(before, after)) {
        if (before.value(key) == after.value(key))
            continue;
        if (isServiceAddress(key, before.value(key)) || isServiceAddress(key, after.value(key)))
            refused << platform::format(QStringLiteral("A configuration file may not change the service "
                                                       "address %@."),
                                        key);
    }
    return refused;
}
