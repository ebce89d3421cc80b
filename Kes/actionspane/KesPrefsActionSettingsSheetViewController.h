#pragma once

// The settings sheet of one action of the layout: its options, chosen by sign-in state, and for an
// extension that signs the user in to a web service, the sign-in box. The header repeats the action's
// icon and name and carries the action's command menu, which the Actions pane supplies.
//
// A sign-in started here belongs to the sheet: every way the sheet goes away (Close, dismiss-all, the
// action's deletion, the window closing) cancels it, and each attempt carries a token so that a late
// result of an earlier attempt is dropped rather than shown. Main thread.

#include "Kes/actionspane/KesPrefsItemInfo.h"
#include "Kes/actionspane/KesPrefsSheetSignInService.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "Kes/prefs/KesCompatMenuButton.h"
#include "Kes/prefs/KesPrefsSheet.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <functional>
#include <memory>

class KesPrefsActionSettingsSheetViewController : public KesPrefsSheet {
    Q_OBJECT
public:
    explicit KesPrefsActionSettingsSheetViewController(
        std::shared_ptr<KesPrefsSheetSignInService> signInService =
            KesPrefsSheetSignInService::sharedService(),
        QWidget *parent = nullptr);
    ~KesPrefsActionSettingsSheetViewController() override;

    /// The entry point, also used to rebuild. The header menu provider (the pane's command menu of the
    /// row, without its settings entry) should hold its owner weakly; none gives no menu button.
    void configureForResolvedActionItem(const KesResolvedActionItemPtr &item,
                                        const KesPrefsItemInfoPtr &itemInfo,
                                        KesMenuProvider headerMenuProvider, CloseHandler onClose);
    /// Rebuilds from the stored item; nothing without one.
    void reconfigureAfterAuthStateChange();
    /// Run once when option editing has ended (the layout changed while an option was edited).
    void setDeferredRefreshHandler(std::function<void()> handler)
    {
        m_deferredRefreshHandler = std::move(handler);
    }
    bool hasDeferredRefreshHandler() const { return bool(m_deferredRefreshHandler); }

    const KesActionProviderPtr &actionProvider() const { return m_actionProvider; }
    const KesResolvedActionItemPtr &resolvedActionItem() const { return m_resolvedActionItem; }
    const KesPrefsItemInfoPtr &itemInfo() const { return m_itemInfo; }
    /// The layout item of the configured action; empty before configuration.
    QString configuredLayoutItemIdentifier() const;
    bool isAuthInProgress() const { return m_authInProgress; }

    KesCompatMenuButton *headerMenuButtonWrapper() const { return m_headerMenuButton; }
    QLabel *headerTitleLabel() const { return m_headerTitleLabel; }
    QLabel *headerIconView() const { return m_headerIconView; }
    QPushButton *authButton() const { return m_authButton; }
    QProgressBar *authSpinner() const { return m_authSpinner; }
    QLabel *authStatusLabel() const { return m_authStatusLabel; }
    QLabel *authAccountLabel() const { return m_authAccountLabel; }
    QLabel *authCheckmark() const { return m_authCheckmark; }
    /// The symbol the status icon shows: "person.fill", "person.fill.checkmark" or "person.fill.xmark".
    QString authCheckmarkSymbolName() const { return m_authCheckmarkSymbol; }

    void authButtonClicked();
    void startAuth();
    void endAuth();
    /// Cancels a waiting sign-in of this sheet and leaves the waiting state.
    void cancelAuthInProgress();

    QList<KesPrefsOptionPtr> prefsOptionsForResolvedActionItem(const KesResolvedActionItemPtr &item);
    QList<KesPrefsSheetContentSection>
    contentSectionsForResolvedActionItem(const KesResolvedActionItemPtr &item);
    static QString authStatusTextForResolvedActionItem(const KesResolvedActionItem &item);
    /// Sign-in and expiry dates while signed in; empty otherwise.
    static QString authTooltipForResolvedActionItem(const KesResolvedActionItem &item);
    int authContentWidth() const;
    void setControlsEnabled(bool enabled);

protected:
    void optionEditingSessionDidEnd() override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *headerViewForItemInfo(const KesPrefsItemInfoPtr &itemInfo);
    void addHeaderMenuToTitleRow(QWidget *headerRow);
    QWidget *createAuthStatusContainer();
    QWidget *createAuthButtonContainer();
    QWidget *createEmptySettingsView();
    void setControlsEnabled(bool enabled, QWidget *view);
    void setAuthCheckmark(const QString &symbolName, const QColor &color);
    void handleAuthResult(quint64 attempt, const KesExecutionResultPtr &result);

    std::shared_ptr<KesPrefsSheetSignInService> m_signInService;
    KesActionProviderPtr m_actionProvider;
    KesResolvedActionItemPtr m_resolvedActionItem;
    KesPrefsItemInfoPtr m_itemInfo;
    KesMenuProvider m_headerMenuProvider;
    std::function<void()> m_deferredRefreshHandler;

    QPointer<KesCompatMenuButton> m_headerMenuButton;
    QPointer<QLabel> m_headerTitleLabel;
    QPointer<QLabel> m_headerIconView;
    QPointer<QPushButton> m_authButton;
    QPointer<QProgressBar> m_authSpinner;
    QPointer<QLabel> m_authStatusLabel;
    QPointer<QLabel> m_authAccountLabel;
    QPointer<QLabel> m_authCheckmark;
    QString m_authCheckmarkSymbol;
    bool m_authInProgress = false;
    /// Counts the sign-ins begun; a result is shown only while its attempt is the current one.
    quint64 m_authAttempt = 0;
};
