#pragma once

// The values of actions' options. Ordinary values are "OptionValue" rows that are only ever added (a new
// value is a new row, a removal a tombstone; the greatest record identifier wins); secret values are
// keychain items (account "item#<layout item>#<option>") and never enter the store. A light object over
// the layout store's context, made where needed; main thread only.
//
// A "heading" option holds no value: it reads "" whatever default it declares, and ignores writes.

#include "Kes/extensions/KesExtensionOption.h"
#include "Kes/shell/core/KesdLayoutItem.h"
#include "Kes/shell/core/KesdOptionValue.h"
#include "Platform/foundation/KesError.h"
#include "Platform/store/ObjectContext.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

enum class KesOptionValueKind : qint32 { Tombstone = 0, String = 1, Boolean = 2 };

class KesOptionsStore {
public:
    using Completion = std::function<void(bool success, KesErrorPtr error)>;

    explicit KesOptionsStore(std::shared_ptr<platform::ObjectContext> context);

    const std::shared_ptr<platform::ObjectContext> &managedObjectContext() const { return m_context; }

    /// "item#<layout item>#<option>", a missing part written empty.
    static QString keychainIdentifierForLayoutItemIdentifier(const QString &layoutItemIdentifier,
                                                             const QString &optionIdentifier);
    /// "Kestrix: <provider>", or "Kestrix" for an empty provider.
    static QString keychainLabelForProviderIdentifier(const QString &providerIdentifier);

    /// The action's current value of the option; never invalid.
    QVariant currentValueForOption(const KesExtensionOption &option, const QString &layoutItemIdentifier);
    /// Row writes complete before this returns; secret writes complete later on the main queue.
    void setCurrentValue(const QVariant &value, const KesExtensionOption &option,
                         const QString &layoutItemIdentifier, Completion completion);
    void deleteValueForOption(const KesExtensionOption &option, const QString &layoutItemIdentifier,
                              Completion completion);
    /// False when the keychain was locked or a secret could not be removed.
    bool deleteSecretValuesForLayoutItemIdentifiers(const QStringList &layoutItemIdentifiers);
    /// Copies the newest value rows and the non-empty secrets; the caller saves the context.
    void copyValuesFromLayoutItemIdentifier(const QString &source, const QString &target,
                                            const QList<KesExtensionOptionPtr> &options);
    /// Deletes the rows superseded before the cut-off; returns how many.
    quint64 sweepSupersededValuesBefore(const QDateTime &cutoff);
    void reapValuesForLayoutItemIdentifiers(const QStringList &layoutItemIdentifiers);

    // Steps, public for the layout model and tests.
    QString keychainIdentifierForOption(const KesExtensionOption &option,
                                        const QString &layoutItemIdentifier) const;
    std::shared_ptr<KesdLayoutItem> actionLayoutItemWithIdentifier(const QString &identifier);
    std::shared_ptr<KesdOptionValue>
    newestOptionValueForOptionIdentifier(const QString &optionIdentifier,
                                         const QString &layoutItemIdentifier);
    std::shared_ptr<KesdOptionValue> migrationShadowRowForOption(const KesExtensionOption &option,
                                                                 const QString &layoutItemIdentifier);
    QList<std::shared_ptr<KesdOptionValue>>
    optionValuesForLayoutItemIdentifier(const QString &layoutItemIdentifier);
    void updateOptionDigestForLayoutItem(const std::shared_ptr<KesdLayoutItem> &layoutItem);

private:
    void retireMigrationShadowForOption(const KesExtensionOption &option,
                                        const std::shared_ptr<KesdLayoutItem> &layoutItem);
    std::shared_ptr<KesdOptionValue>
    insertOptionValueRowForOptionIdentifier(const QString &optionIdentifier,
                                            const std::shared_ptr<KesdLayoutItem> &layoutItem);
    static void configureOptionValue(KesdOptionValue &row, const KesExtensionOption &option,
                                     const QVariant &value);
    void saveWithCompletion(const Completion &completion);
    static void callCompletion(const Completion &completion, bool success, KesErrorPtr error);

    std::shared_ptr<platform::ObjectContext> m_context;
};
