#pragma once

// Config-declared shortcuts ("Shortcut Name"): the selected text goes to the named shortcut through the
// script API's runShortcut, which asks the script runner. Linux has no shortcuts: the runner's "not
// available" answer becomes "Shortcuts are not available on this system"; tests drive the success path
// through their own runner executor.

#include "Kes/actions/services/KesService.h"

#include <QString>

class KesShortcutService : public KesService {
public:
    static std::shared_ptr<KesService> make(const QVariantMap &dictionary,
                                            const std::optional<QVariantMap> &fallback,
                                            const std::shared_ptr<const KesExtension> &extension,
                                            KesErrorPtr *error);
    ~KesShortcutService() override;

    bool isPlainService() const override { return false; }
    bool background() const override { return true; }
    void performWithInput(const QVariantMap &input, const QVariantMap &options,
                          const std::shared_ptr<KesEvent> &event, const KesCancellationTokenPtr &stopToken,
                          Completion completion) override;

    const QString &shortcutName() const { return m_shortcutName; }
    /// The module of this shortcut; null with "Could not load the shortcut action.".
    std::shared_ptr<KesJSRef> buildJSObjectWithError(KesErrorPtr *error) const;

private:
    QString m_shortcutName;
    std::shared_ptr<KesJSRef> m_jsObject;
};
