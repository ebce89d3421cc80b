#pragma once

// What the popup shows for an extension that arrived through sync and waits for the user's confirmation
// on this machine (see KesExtensionConfirmations): its layout actions stand in the bar under the
// extension's name and declared icon, dimmed, with a tip that says they need confirmation. Nothing of
// the extension's code runs for them: they are built here without asking the extension, and a press
// only asks for the confirmation through the registry's request block. Main thread.

#include "Kes/actions/provider/KesActionProvider.h"
#include "Kes/extensions/KesExtension.h"

#include <QString>

#include <functional>
#include <memory>

class KesUnconfirmedExtensionProvider : public KesActionProvider {
public:
    /// Asks the user to confirm the extension of that identifier.
    using ConfirmationRequest = std::function<void(const QString &identifier)>;

    /// The tip of the stand-in actions.
    static QString attentionTip();

    KesUnconfirmedExtensionProvider(KesExtensionPtr extension, ConfirmationRequest request);

    const KesExtensionPtr &extension() const { return m_extension; }

    QString identifier() const override;
    QString localizedName() const override;
    /// The icon the extension's configuration declares; none otherwise (a suggestion would ask its code).
    std::shared_ptr<const KesIcon> icon() const override;
    qint32 declaredPresentationMode() const override;
    QString declaredColor() const override;
    QString contentDigest() const override;
    /// No script ever runs under it; should one, it gets no shared context.
    bool trustedForSharedJSContext() const override { return false; }

    /// One action titled as the item, marked as needing confirmation; its press asks for it.
    void menuNodesForResolvedActionItem(const std::shared_ptr<KesResolvedActionItem> &item,
                                        const std::shared_ptr<KesEvent> &event,
                                        MenuNodesCompletion completion) const override;

private:
    KesExtensionPtr m_extension;
    ConfirmationRequest m_request;
};

using KesUnconfirmedExtensionProviderPtr = std::shared_ptr<const KesUnconfirmedExtensionProvider>;
