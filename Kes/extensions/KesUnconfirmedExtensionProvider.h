#pragma once

// What the popup shows for an extension that arrived through sync and waits for the user's confirmation
// on this machine (see KesExtensionConfirmations): its layout actions stand in the bar under the layout
// rows' own names and icons, else the extension's name, dimmed, with a tip that says they need
// confirmation. Nothing of the extension's code runs for them: an unsigned package stands in from its
// stored row and its static descriptor alone (its module was never evaluated), a signed one that asks for
// access from the extension built at load; a press only asks for the confirmation through the request
// block. Main thread.

#include "Kes/actions/provider/KesActionProvider.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/extensions/KesExtensionDescriptor.h"

#include <QString>

#include <functional>
#include <memory>

class KesdPackage;

class KesUnconfirmedExtensionProvider : public KesActionProvider {
public:
    /// Asks the user to confirm the extension of that identifier.
    using ConfirmationRequest = std::function<void(const QString &identifier)>;

    /// The tip of the stand-in actions.
    static QString attentionTip();

    /// Over the waiting row and what was read of it without running its code; the extension only when one
    /// was built (a signed package), else null.
    KesUnconfirmedExtensionProvider(std::shared_ptr<KesdPackage> row, KesExtensionDescriptorPtr descriptor,
                                    KesExtensionPtr extension, ConfirmationRequest request);

    /// The waiting row; its digest is what a confirmation records.
    const std::shared_ptr<KesdPackage> &packageEntity() const { return m_row; }
    /// What the question tells of the package: its name, signature and access.
    const KesExtensionDescriptorPtr &descriptor() const { return m_descriptor; }

    QString identifier() const override;
    /// The descriptor's name, else the identifier.
    QString localizedName() const override;
    /// The icon the extension's configuration declares when it was built; none otherwise (reading it
    /// would need the extension, a suggestion its code).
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
    std::shared_ptr<KesdPackage> m_row;
    KesExtensionDescriptorPtr m_descriptor;
    KesExtensionPtr m_extension;
    ConfirmationRequest m_request;
};

using KesUnconfirmedExtensionProviderPtr = std::shared_ptr<const KesUnconfirmedExtensionProvider>;
