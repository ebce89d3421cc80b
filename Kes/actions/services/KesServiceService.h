#pragma once

// Config-declared system Services items ("Service Name", option placeholders filled): the selection's
// matched part, or its whole content, goes to the named item through the script API's performService.
// Linux has no Services items, so the action fails with a message that says so; tests drive the success
// path through the fake platform::SystemServices.

#include "Kes/actions/services/KesService.h"

#include <QString>

class KesServiceService : public KesService {
public:
    static std::shared_ptr<KesService> make(const QVariantMap &dictionary,
                                            const std::optional<QVariantMap> &fallback,
                                            const std::shared_ptr<const KesExtension> &extension,
                                            KesErrorPtr *error);

    bool isPlainService() const override { return false; }
    bool background() const override { return true; }
    void performWithInput(const QVariantMap &input, const QVariantMap &options,
                          const std::shared_ptr<KesEvent> &event, const KesCancellationTokenPtr &stopToken,
                          Completion completion) override;

    const QString &serviceName() const { return m_serviceName; }
    /// The module shared by every Services action; null when it did not load.
    static std::shared_ptr<KesJSRef> actionModule();

private:
    QString m_serviceName;
};
