#pragma once

// Config-declared key presses: "Key Combos" (a sequence; wins) or "Key Combo" (one entry), each entry
// what the key presser accepts (a combination text or dictionary, or a wait), posted to "Key Combo
// Target" ("session" unless given) through the script API's pressKeys. Each service has its own module
// with the sequence as its `spec`.

#include "Kes/actions/services/KesService.h"

#include <QString>
#include <QVariantList>

class KesKeyComboService : public KesService {
public:
    static std::shared_ptr<KesService> make(const QVariantMap &dictionary,
                                            const std::optional<QVariantMap> &fallback,
                                            const std::shared_ptr<const KesExtension> &extension,
                                            KesErrorPtr *error);
    ~KesKeyComboService() override;

    bool isPlainService() const override { return false; }
    bool background() const override { return true; }
    void performWithInput(const QVariantMap &input, const QVariantMap &options,
                          const std::shared_ptr<KesEvent> &event, const KesCancellationTokenPtr &stopToken,
                          Completion completion) override;

    const QVariantList &entries() const { return m_entries; }
    const QString &target() const { return m_target; }

    /// The module of the entries and target; null with "Could not load the key combo action.".
    static std::shared_ptr<KesJSRef> buildJSObjectForEntries(const QVariantList &entries,
                                                             const QString &target, KesErrorPtr *error);

private:
    QVariantList m_entries;
    QString m_target;
    std::shared_ptr<KesJSRef> m_jsObject;
};
