/*
 * Builds the settings row for an extension option and ties it to one action. Type, labels,
 * default, icon and choices are filled in first, then the current value is shown, and the change
 * handler is attached last. From then on an edit travels through that handler, either to the
 * action's in-memory password or to its options store. The handler holds the action weakly, so an
 * open row doesn't keep it alive.
 */
#include "Kes/actionspane/KesPrefsExtensionOptionRow.h"

#include "Kes/popup/KesIcon.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "XVKit/XVLog.h"

#include <QPixmap>

KesPrefsOptionType KesPrefsExtensionOptionRow::prefsTypeForOption(const KesExtensionOption &option)
{
    switch (option.type()) {
    case KesExtensionOptionType::Multiple:
        return KesPrefsOptionType::PopUp;
    case KesExtensionOptionType::Boolean:
        return KesPrefsOptionType::Checkbox;
    case KesExtensionOptionType::Password:
    case KesExtensionOptionType::Secret:
        return KesPrefsOptionType::Secret;
    case KesExtensionOptionType::Heading:
        return KesPrefsOptionType::Heading;
    case KesExtensionOptionType::String:
    case KesExtensionOptionType::Unknown:
        // There is no default label, so a type value outside the listed cases also ends up as a
        // text row.
        break;
    }
    return KesPrefsOptionType::Text;
}

KesPrefsOptionPtr
KesPrefsExtensionOptionRow::prefsOptionForResolvedActionItem(const KesExtensionOptionPtr &option,
                                                             const KesResolvedActionItemPtr &item)
{
    if (!option || !item)
        return nullptr;
    const bool isPassword = option->type() == KesExtensionOptionType::Password;
    auto row =
        KesPrefsOption::create(option->identifier(), prefsTypeForOption(*option), option->localizedLabel());
    row->setOptionDescription(option->localizedDescription());
    QVariant current;
    // The password is read from the action even when there is an options store. Without a store,
    // the other types show the option's default.
    if (isPassword)
        current = item->ephemeralAuthPassword();
    else if (item->optionsStore())
        current = item->optionsStore()->currentValueForOption(*option, item->layoutItemIdentifier());
    else
        current = KesDefaultValueForOption(*option);
    row->setDefaultValue(KesDefaultValueForOption(*option));
    if (option->icon().typeId() == QMetaType::QString && !option->icon().toString().isEmpty()) {
        const QImage image = KesIcon::icon(option->icon())->imageWithHeight(16);
        if (!image.isNull())
            row->setIcon(QIcon(QPixmap::fromImage(image)));
    }
    row->setInset(option->inset());
    row->setMultiline(option->multiline());
    row->setCustomizable(option->customizable());
    if (option->type() == KesExtensionOptionType::Multiple) {
        QVariantList values;
        QStringList labels;
        if (option->noneable()) {
            values.append(QString(QLatin1String("")));
            labels.append(KesLocalizedStrings::text(QStringLiteral("None")));
        }
        // Values and labels grow in step, so an index names the same choice in both lists. With a
        // None entry, three values and two labels, both lists get four entries and the last choice
        // shows its raw value as label.
        for (qsizetype i = 0; i < option->values().size(); ++i) {
            values.append(option->values().at(i));
            labels.append(i < option->localizedValueLabels().size() ? option->localizedValueLabels().at(i)
                                                                    : option->values().at(i));
        }
        row->setValues(values);
        row->setValueLabels(labels);
    }
    // The index follows the value; no store happens for showing it.
    row->setCurrentValue(current, true, false);

    // An edit made after the action is gone fails the lock below and is dropped.
    const std::weak_ptr<KesResolvedActionItem> weakItem = item;
    row->setValueChangedHandler([weakItem, option, isPassword](const QVariant &value) {
        const auto item = weakItem.lock();
        if (!item)
            return;
        if (isPassword) {
            // A sign-in password lives in memory only, for the sign-in that reads it.
            item->setEphemeralAuthPassword(value.toString());
            // Leaving here keeps the password from reaching the options store below.
            return;
        }
        if (!item->optionsStore())
            return;
        const QString identifier = option->identifier();
        item->optionsStore()->setCurrentValue(
            value, *option, item->layoutItemIdentifier(), [identifier](bool success, KesErrorPtr error) {
                if (!success)
                    XVLogError(QStringLiteral("Failed to store option %@: %@"), identifier,
                               error ? error->localizedDescription() : QString());
            });
    });
    return row;
}
