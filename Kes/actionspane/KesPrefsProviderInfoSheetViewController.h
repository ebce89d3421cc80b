#pragma once

// The extension info sheet: one provider's identity, installation and capabilities, and the instances of
// its action in the layout, each with a button that opens its settings or shows it in the list. A header
// menu offers a new instance, the source and the web page. The Actions pane supplies the handlers, which
// hold it weakly. Main thread.

#include "Kes/actionspane/KesPrefsItemInfo.h"
#include "Kes/actionspane/KesPrefsProviderInfo.h"
#include "Kes/prefs/KesCompatMenuButton.h"
#include "Kes/prefs/KesPrefsSheet.h"

#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class KesActionProvider;
class QMenu;

class KesPrefsProviderInfoSheetViewController : public KesPrefsSheet {
    Q_OBJECT
public:
    using ItemHandler = std::function<void(const KesPrefsItemInfoPtr &item)>;
    using NewInstanceHandler = std::function<void(const KesPrefsProviderInfoPtr &info)>;
    using SourceViewer = std::function<void(const std::shared_ptr<const KesActionProvider> &provider)>;
    using UrlOpener = std::function<void(const QUrl &url)>;

    explicit KesPrefsProviderInfoSheetViewController(QWidget *parent = nullptr);

    /// Every argument but the info may be empty.
    void configureForProviderInfo(const KesPrefsProviderInfoPtr &info,
                                  const std::shared_ptr<const KesActionProvider> &provider,
                                  const QList<KesPrefsItemInfoPtr> &relatedActionItems,
                                  ItemHandler revealActionHandler, ItemHandler settingsActionHandler,
                                  NewInstanceHandler newInstanceHandler, CloseHandler onClose);

    const KesPrefsProviderInfoPtr &providerInfo() const { return m_providerInfo; }
    const std::shared_ptr<const KesActionProvider> &provider() const { return m_provider; }
    const QList<KesPrefsItemInfoPtr> &relatedActionItems() const { return m_relatedActionItems; }
    QString configuredProviderIdentifier() const;
    KesCompatMenuButton *headerCommandButtonWrapper() const { return m_headerCommandButton; }

    /// "New Instance", a separator, "View Source", "View Web Page".
    std::unique_ptr<QMenu> headerCommandMenu();
    bool canNewInstance() const;
    bool canViewSource() const;
    QUrl webPageURL() const;
    void newInstanceCommand();
    void viewSourceCommand();
    void viewWebPageCommand();
    /// What opens the source and the web page (tests replace them).
    void setSourceViewer(SourceViewer viewer) { m_sourceViewer = std::move(viewer); }
    void setUrlOpener(UrlOpener opener) { m_urlOpener = std::move(opener); }

private:
    QWidget *headerViewForProviderInfo(const KesPrefsProviderInfo &info);
    QWidget *createActionsSectionView();
    QWidget *createActionRowViewForItemInfo(const KesPrefsItemInfoPtr &item);

    KesPrefsProviderInfoPtr m_providerInfo;
    std::shared_ptr<const KesActionProvider> m_provider;
    QList<KesPrefsItemInfoPtr> m_relatedActionItems;
    ItemHandler m_revealActionHandler;
    ItemHandler m_settingsActionHandler;
    NewInstanceHandler m_newInstanceHandler;
    SourceViewer m_sourceViewer;
    UrlOpener m_urlOpener;
    QPointer<KesCompatMenuButton> m_headerCommandButton;
};
