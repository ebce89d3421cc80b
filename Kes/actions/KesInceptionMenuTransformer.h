#pragma once

// The offer to install a selected extension snippet: when the selection's trimmed text is snippet text,
// one section goes in front of the menu, holding either an "Install "<name>"" button or a button that
// does nothing and says why the snippet cannot be installed.
//
// Selecting must never run anything of the snippet: only the static part of the parser reads it (header
// configuration and name) and its root JavaScript, if it declares one, is only compiled. The installer
// (which loads the module) runs when the user presses Install. Only the first MaxSnippetLength units are
// ever examined, so a long selection costs one regular-expression test.

#include "Kes/actions/KesMenuTransformer.h"
#include "Kes/extensions/KesExtensionsInstaller.h"
#include "Platform/foundation/KesError.h"

#include <functional>
#include <memory>

class KesInceptionMenuTransformer : public KesMenuTransformer {
public:
    /// Presents the install and the failure itself: the installer tells its delegate.
    explicit KesInceptionMenuTransformer(KesExtensionsInstallerPtr installCoordinator);

    const KesExtensionsInstallerPtr &installCoordinator() const { return m_installCoordinator; }
    /// Where a pressed Install button hands the package: the program's installer, which asks its
    /// questions with a completion. Without one the install coordinator installs it at once.
    using InstallBlock =
        std::function<void(const KesPackageListingPtr &package, const KesPackageInstallContextPtr &context)>;
    void setInstallBlock(InstallBlock block) { m_installBlock = std::move(block); }
    /// "app.kestrix.transformer.inception".
    QString identifier() const override;
    KesResolvedMenuNodeList transformResolvedMenuNodes(const KesResolvedMenuNodeList &nodes,
                                                       const std::shared_ptr<KesEvent> &event) override;

    /// The named constant "MaxSnippetLength" (0 when missing), in UTF-16 units.
    static quint64 maximumSnippetLength();
    /// The message from its first "<Name>Error: " on; the whole message when it has none.
    static QString displayMessageForErrorMessage(const QString &message);
    static KesResolvedMenuNodeList resolvedMenuNodesByPrependingError(const KesErrorPtr &error,
                                                                      const KesResolvedMenuNodeList &nodes);
    /// The message's first line as a button that does nothing, in a section of its own at the front.
    static KesResolvedMenuNodeList resolvedMenuNodesByPrependingMessage(const QString &message,
                                                                        const KesResolvedMenuNodeList &nodes);

private:
    static KesResolvedMenuNodeList prepending(const KesMenuNodePtr &node,
                                              const KesResolvedMenuNodeList &nodes);

    KesExtensionsInstallerPtr m_installCoordinator;
    InstallBlock m_installBlock;
};
