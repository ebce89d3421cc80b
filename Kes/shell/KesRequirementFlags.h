#pragma once

// The action flags the program uses until the full action-flags class takes over: the requirement
// keywords (a leading "!" negates; "text" when none are given), a regular expression the selected text
// must match (a string, or a script RegExp matched on the runtime queue) and the two display wishes.
// Keywords it does not know fail, so an action never appears where it could not work. Immutable.

#include "Kes/actions/provider/KesActionProviderFlags.h"
#include "Kes/runtime/KesJSRef.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class KesRequirementFlags : public KesActionProviderFlags {
public:
    /// The dictionary's standardized keys over the base flags (null for none); null with why in
    /// errorMessage for a bad regular expression.
    static std::shared_ptr<const KesRequirementFlags>
    flagsWithDictionary(const QVariantMap &dictionary, const KesActionProviderFlagsPtr &base,
                        QString *errorMessage);

    bool wantsPrimaryDisplay() const override { return m_primary.value_or(false); }
    bool wantsInitialDisplay() const override { return m_initial.value_or(false); }
    KesActionProviderFlagsPtr flagsMatchingEvent(const std::shared_ptr<KesEvent> &event,
                                                 const std::shared_ptr<KesResolvedActionItem> &item,
                                                 const QVariantMap &options) const override;

    QStringList effectiveRequirements() const;
    const QString &matchedText() const { return m_matchedText; }

private:
    static bool passes(const QString &keyword, const std::shared_ptr<KesEvent> &event);

    std::optional<QStringList> m_requirements;
    std::optional<QString> m_regexText;
    std::shared_ptr<KesJSRef> m_regexRef;
    std::optional<bool> m_primary;
    std::optional<bool> m_initial;
    QString m_matchedText;
};
