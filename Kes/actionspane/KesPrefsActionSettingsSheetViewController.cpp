/*
 * Builds the settings sheet of one action and runs the sign-in of its provider. Configuring stores
 * the action, builds a header and content sections that depend on whether the provider offers
 * sign-in and whether the user is signed in, and hands them to the base sheet. One button signs
 * in, cancels or signs out, depending on the state when it is clicked. A flag marks a running
 * sign-in and a counter identifies it, so a late result cannot change the sheet. A successful
 * sign-in or a sign-out rebuilds the content; a failure only updates the status line in place.
 */
#include "Kes/actionspane/KesPrefsActionSettingsSheetViewController.h"

#include "Kes/actions/core/KesExecutionResult.h"
#include "Kes/actionspane/KesPrefsExtensionOptionRow.h"
#include "Kes/actionspane/KesPrefsInfoSectionViews.h"
#include "Kes/actionspane/KesPrefsItemNames.h"
#include "Kes/extensions/KesExtensionProviderOption.h"
#include "Kes/popup/KesIcon.h"
#include "Kes/popup/KesSymbols.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsIconViews.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "XVKit/XVDispatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString localizedText(const char *english)
{
    return KesLocalizedStrings::text(QString::fromUtf8(english));
}

const QColor kSystemGreen(52, 199, 89);
const QColor kSystemRed(255, 59, 48);

// Prefers the provider's own label for its sign-in service and falls back to the provider's name;
// empty without a provider.
QString serviceNameForItem(const KesResolvedActionItem &item)
{
    const KesActionProviderPtr &provider = item.provider();
    if (!provider)
        return QString();
    const QString label = provider->authServiceLabel();
    return label.isEmpty() ? provider->localizedName() : label;
}

QString mediumDateTime(const QDateTime &date)
{
    // Shown in local time and in the short format of the default locale.
    return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
}

} // namespace

KesPrefsActionSettingsSheetViewController::KesPrefsActionSettingsSheetViewController(
    std::shared_ptr<KesPrefsSheetSignInService> signInService, QWidget *parent)
    : KesPrefsSheet(parent), m_signInService(std::move(signInService))
{
    setObjectName(QStringLiteral("KesPrefsActionSettingsSheet"));
    // Close, dismiss-all and the pane closing the sheet for a deleted action all end here.
    connect(this, &KesPrefsSheet::dismissed, this, [this] { cancelAuthInProgress(); });
}

KesPrefsActionSettingsSheetViewController::~KesPrefsActionSettingsSheetViewController()
{
    // Only the service is told to stop. The labels and buttons are not updated as in
    // cancelAuthInProgress, since the sheet is going away.
    if (m_authInProgress && m_signInService && m_resolvedActionItem)
        m_signInService->cancelAuthForLayoutItemIdentifiers({m_resolvedActionItem->layoutItemIdentifier()});
}

QString KesPrefsActionSettingsSheetViewController::configuredLayoutItemIdentifier() const
{
    return m_resolvedActionItem ? m_resolvedActionItem->layoutItemIdentifier() : QString();
}

void KesPrefsActionSettingsSheetViewController::configureForResolvedActionItem(
    const KesResolvedActionItemPtr &item, const KesPrefsItemInfoPtr &itemInfo,
    KesMenuProvider headerMenuProvider, CloseHandler onClose)
{
    // A rebuild for another action leaves nothing of this one's sign-in behind.
    if (m_authInProgress && item != m_resolvedActionItem)
        cancelAuthInProgress();
    // The new item is stored only after the cancel above, which still needs the old one to name
    // the layout item whose sign-in ends.
    m_actionProvider = item ? item->provider() : nullptr;
    m_resolvedActionItem = item;
    m_itemInfo = itemInfo;
    m_headerMenuProvider = std::move(headerMenuProvider);
    // Forgotten before the new content is built, because not every layout creates these widgets
    // again. A provider without sign-in leaves them null, and the later code tests each one before
    // use.
    m_authButton = nullptr;
    m_authSpinner = nullptr;
    m_authStatusLabel = nullptr;
    m_authAccountLabel = nullptr;
    m_authCheckmark = nullptr;
    QWidget *header = headerViewForItemInfo(itemInfo);
    // The sections read m_resolvedActionItem for their texts, so this must come after the item is
    // stored. Building them also fills the sign-in pointers used below.
    const QList<KesPrefsSheetContentSection> sections = contentSectionsForResolvedActionItem(item);
    configure(header, sections, std::move(onClose));
    // True here only when the same item is configured again, as the check at the top ended the
    // sign-in of any other. The steps mirror startAuth, without beginning a new attempt.
    if (m_authInProgress) {
        // Rebuilt while waiting (the layout changed): the new box shows the same waiting state.
        if (m_authSpinner)
            m_authSpinner->show();
        if (m_authCheckmark)
            m_authCheckmark->hide();
        if (m_authAccountLabel)
            m_authAccountLabel->hide();
        if (m_authStatusLabel)
            m_authStatusLabel->setText(localizedText("Waiting…"));
        if (m_authButton)
            m_authButton->setText(localizedText("Cancel"));
        if (closeButton())
            closeButton()->setEnabled(false);
        setControlsEnabled(false);
    }
}

void KesPrefsActionSettingsSheetViewController::reconfigureAfterAuthStateChange()
{
    if (!m_resolvedActionItem)
        return;
    // Configuring again with the stored values picks up the new account state. The menu provider
    // goes in by value, so the copy outlives the assignment to the member.
    configureForResolvedActionItem(m_resolvedActionItem, m_itemInfo, m_headerMenuProvider, onCloseHandler());
}

QList<KesPrefsOptionPtr> KesPrefsActionSettingsSheetViewController::prefsOptionsForResolvedActionItem(
    const KesResolvedActionItemPtr &item)
{
    QList<KesPrefsOptionPtr> rows;
    // No item or no provider gives no rows, which callers treat like an action without settings.
    if (!item || !item->provider())
        return rows;
    const bool signIn = item->provider()->offersSignIn();
    // Counts as signed in only if the provider offers sign-in at all, so for other providers this
    // stays false.
    const bool signedIn = signIn && item->isSignedIn();
    for (const KesActionProviderOptionPtr &providerOption : item->provider()->options()) {
        // Options that are not backed by an extension option give null and are skipped, like those
        // hidden from the settings.
        const KesExtensionOptionPtr option = KesExtensionProviderOption::extensionOptionOf(providerOption);
        if (!option || !option->shownInPreferences())
            continue;
        // With sign-in, the sheet shows either the credentials or the settings. Signed out, a
        // username gives true == false and stays while a plain setting gives false == false and is
        // skipped; signed in, it is the other way round. Providers without sign-in show both
        // kinds.
        if (signIn && option->isUsernameOrPassword() == signedIn)
            continue;
        KesPrefsOptionPtr row = KesPrefsExtensionOptionRow::prefsOptionForResolvedActionItem(option, item);
        if (!row)
            continue;
        if (!signedIn && option->identifier() == QLatin1String("password")) {
            const QPointer<KesPrefsActionSettingsSheetViewController> self(this);
            // Return in the password row starts the sign-in, as the button would. The state is
            // checked again when the key arrives, because the row may outlive the state it was
            // built for, and the guarded pointer covers a sheet already gone.
            row->setReturnKeyHandler([self] {
                if (self && !self->m_authInProgress && self->m_resolvedActionItem &&
                    !self->m_resolvedActionItem->isSignedIn())
                    self->startAuth();
            });
        }
        rows.append(row);
    }
    return rows;
}

QList<KesPrefsSheetContentSection>
KesPrefsActionSettingsSheetViewController::contentSectionsForResolvedActionItem(
    const KesResolvedActionItemPtr &item)
{
    const QList<KesPrefsOptionPtr> options = prefsOptionsForResolvedActionItem(item);
    const bool signIn = item && item->provider() && item->provider()->offersSignIn();
    // Without sign-in there is a single section: the options, or a short note when there are none,
    // so the sheet is never blank.
    if (!signIn) {
        if (!options.isEmpty())
            return {KesPrefsSheetContentSection(QList<QWidget *>(), options, QList<QWidget *>(), false)};
        return {KesPrefsSheetContentSection({createEmptySettingsView()}, {}, {}, false)};
    }
    // Signed out, the status comes above the credential rows and the button below them, in the
    // order the user works through them.
    if (!item->isSignedIn())
        return {KesPrefsSheetContentSection({createAuthStatusContainer()}, options,
                                            {createAuthButtonContainer()}, false)};
    // Signed in, the settings come first and the account with its Sign Out button moves to a
    // second section. Without settings the account section stands alone.
    if (!options.isEmpty())
        return {KesPrefsSheetContentSection(QList<QWidget *>(), options, QList<QWidget *>(), false),
                KesPrefsSheetContentSection({createAuthStatusContainer(), createAuthButtonContainer()}, {},
                                            {}, true)};
    return {KesPrefsSheetContentSection({createAuthStatusContainer(), createAuthButtonContainer()}, {}, {},
                                        false)};
}

QWidget *KesPrefsActionSettingsSheetViewController::createEmptySettingsView()
{
    QLabel *label = KesPrefsControls::secondaryWrappingLabelWithText(
        localizedText("You're all set! No settings to configure."));
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("KesActionSettingsEmptyLabel"));
    return label;
}

QWidget *KesPrefsActionSettingsSheetViewController::headerViewForItemInfo(const KesPrefsItemInfoPtr &itemInfo)
{
    // Cleared first because the method may return without a header, and the pointers must not keep
    // referring to the widgets of the previous one.
    m_headerMenuButton = nullptr;
    m_headerTitleLabel = nullptr;
    m_headerIconView = nullptr;
    // An item without a name gets no header at all; the null result goes on to configure.
    if (!itemInfo || itemInfo->displayName().isEmpty())
        return nullptr;
    QFont bold = QApplication::font();
    bold.setBold(true);
    const XVAttributedString title = KesItemTitleWithProvider(*itemInfo, bold, false);
    QImage image;
    // The image stays null for an icon that has nothing to draw yet, and the header row is built
    // with that null image.
    if (itemInfo->displayIcon() && itemInfo->displayIcon()->hasDrawableImage())
        image = itemInfo->displayIcon()->imageWithHeight(
            KesPrefsMetrics::iconSize, QApplication::palette().color(QPalette::WindowText), false, true);
    QWidget *subtitle = nullptr;
    if (const auto basedOn = KesBasedOnSubtitleForItemInfo(*itemInfo)) {
        QLabel *label = KesPrefsControls::smallWrappingLabelWithText(QString());
        // The label shows HTML, so the plain string is set as the accessible name to keep markup
        // out of what a screen reader says.
        label->setTextFormat(Qt::RichText);
        label->setText(KesSheetAttributedHtml(*basedOn));
        label->setObjectName(QStringLiteral("KesActionSettingsBasedOn"));
        label->setAccessibleName(basedOn->string());
        subtitle = label;
    }
    QLabel *titleLabel = nullptr;
    QLabel *iconView = nullptr;
    // The row reports its title and icon labels through the two out parameters, which are then
    // kept as members.
    QWidget *row = KesSheetHeaderRow(image, title, subtitle, &titleLabel, &iconView);
    m_headerTitleLabel = titleLabel;
    m_headerIconView = iconView;
    addHeaderMenuToTitleRow(row);
    return row;
}

void KesPrefsActionSettingsSheetViewController::addHeaderMenuToTitleRow(QWidget *headerRow)
{
    if (!m_headerMenuProvider || !m_itemInfo)
        return;
    // Only a menu with items gets a button; the provider is asked again each time it opens.
    const std::unique_ptr<QMenu> probe = m_headerMenuProvider();
    // The trial menu exists only for this test and is deleted when the method returns; the button
    // receives the provider, not this menu.
    if (!probe || probe->actions().isEmpty())
        return;
    auto *button = new KesCompatMenuButton(
        QIcon(QPixmap::fromImage(KesSymbols::imageNamed(QStringLiteral("ellipsis.circle")))),
        localizedText("Action Commands"));
    button->syncWithMenuProvider(m_headerMenuProvider);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_headerMenuButton = button;
    if (QHBoxLayout *layout = KesSheetHeaderRowLayout(headerRow))
        layout->addWidget(button, 0, Qt::AlignTop);
}

int KesPrefsActionSettingsSheetViewController::authContentWidth() const
{
    // The width inside both outer margins, never negative. A preferred width of 400 with margins
    // of 20 gives 360; a width of 30 would give -10 and becomes 0.
    return std::max(0, preferredWidth() - 2 * KesPrefsMetrics::outerMargin);
}

void KesPrefsActionSettingsSheetViewController::setAuthCheckmark(const QString &symbolName,
                                                                 const QColor &color)
{
    if (!m_authCheckmark)
        return;
    m_authCheckmarkSymbol = symbolName;
    // A temporary label produces the tinted pixmap, which is copied into the label already in the
    // layout. That label keeps its place, and the temporary has no parent, so it is deleted by
    // hand.
    QLabel *fresh = KesPrefsIconViews::iconViewWithImage(
        QIcon(QPixmap::fromImage(KesSymbols::imageNamed(symbolName))), color);
    m_authCheckmark->setPixmap(fresh->pixmap());
    m_authCheckmark->setAccessibleName(symbolName);
    delete fresh;
}

QWidget *KesPrefsActionSettingsSheetViewController::createAuthStatusContainer()
{
    // Created without a parent, like the other section views; it is returned for the caller to
    // place in a section.
    auto *container = new QWidget;
    container->setObjectName(QStringLiteral("KesActionSettingsAuthStatus"));
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *line = new QWidget;
    auto *lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->setSpacing(5);
    auto *spinner = new QProgressBar;
    // An equal minimum and maximum puts the progress bar into its busy mode, with no percentage.
    // It stays hidden until a sign-in waits.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(KesPrefsMetrics::iconSize * 2, KesPrefsMetrics::iconSize / 2);
    spinner->hide();
    m_authSpinner = spinner;
    const bool signedIn = m_resolvedActionItem && m_resolvedActionItem->isSignedIn();
    // The label must exist before setAuthCheckmark is called, which does nothing while the pointer
    // is null.
    m_authCheckmark = KesPrefsIconViews::iconViewWithImage(QIcon());
    m_authCheckmark->setObjectName(QStringLiteral("KesActionSettingsAuthIcon"));
    if (signedIn)
        setAuthCheckmark(QStringLiteral("person.fill.checkmark"), kSystemGreen);
    else
        setAuthCheckmark(QStringLiteral("person.fill"), KesPrefsColors::secondaryLabel(nullptr));
    m_authStatusLabel = KesPrefsControls::wrappingLabelWithText(
        m_resolvedActionItem ? authStatusTextForResolvedActionItem(*m_resolvedActionItem) : QString());
    m_authStatusLabel->setObjectName(QStringLiteral("KesActionSettingsAuthStatusLabel"));
    m_authStatusLabel->setAlignment(Qt::AlignCenter);
    m_authStatusLabel->setToolTip(
        m_resolvedActionItem ? authTooltipForResolvedActionItem(*m_resolvedActionItem) : QString());
    // Leaves room for the icon and the 5 point gap of the line. With a content width of 360 and an
    // icon of 16 the text may take 339 before it wraps.
    m_authStatusLabel->setMaximumWidth(std::max(0, authContentWidth() - KesPrefsMetrics::iconSize - 5));
    lineLayout->addStretch(1);
    lineLayout->addWidget(spinner, 0, Qt::AlignVCenter);
    lineLayout->addWidget(m_authCheckmark, 0, Qt::AlignVCenter);
    lineLayout->addWidget(m_authStatusLabel, 0, Qt::AlignVCenter);
    lineLayout->addStretch(1);
    layout->addWidget(line);
    const QString account = m_resolvedActionItem ? m_resolvedActionItem->signedInLabel() : QString();
    m_authAccountLabel =
        KesPrefsControls::secondaryWrappingLabelWithText(account.isNull() ? QString() : account);
    m_authAccountLabel->setObjectName(QStringLiteral("KesActionSettingsAuthAccount"));
    m_authAccountLabel->setAlignment(Qt::AlignCenter);
    m_authAccountLabel->setMaximumWidth(authContentWidth());
    // The account line is always created but takes no space while there is no account name;
    // endAuth fills it and shows it later.
    m_authAccountLabel->setVisible(!account.isEmpty());
    layout->addWidget(m_authAccountLabel, 0, Qt::AlignHCenter);
    return container;
}

QWidget *KesPrefsActionSettingsSheetViewController::createAuthButtonContainer()
{
    auto *container = new QWidget;
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const bool signedIn = m_resolvedActionItem && m_resolvedActionItem->isSignedIn();
    m_authButton = new QPushButton(signedIn ? localizedText("Sign Out") : localizedText("Sign In"));
    m_authButton->setObjectName(QStringLiteral("KesActionSettingsAuthButton"));
    // In a dialog, an auto-default button can be triggered by Return pressed in a field. Here
    // Return must stay with the rows, where the password row has its own handler.
    m_authButton->setAutoDefault(false);
    // The handler is connected once and decides by the state at the click, so changing the
    // button's text is enough to change its role.
    connect(m_authButton, &QPushButton::clicked, this, [this] { authButtonClicked(); });
    layout->addWidget(m_authButton, 0, Qt::AlignHCenter);
    return container;
}

QString KesPrefsActionSettingsSheetViewController::authStatusTextForResolvedActionItem(
    const KesResolvedActionItem &item)
{
    // The service name is filled in after translation. It may be empty when the item has no
    // provider.
    if (item.isSignedIn())
        return localizedText("You are signed in to %1.").arg(serviceNameForItem(item));
    return localizedText("Sign in to your %1 account.").arg(serviceNameForItem(item));
}

QString
KesPrefsActionSettingsSheetViewController::authTooltipForResolvedActionItem(const KesResolvedActionItem &item)
{
    if (!item.isSignedIn())
        return QString();
    QStringList lines;
    const QDateTime signedInDate = item.signedInDate();
    // Each date gets a line only if it is valid, so the tooltip has two lines, one or none, and no
    // stray line break.
    if (signedInDate.isValid())
        lines.append(localizedText("Signed in: %1").arg(mediumDateTime(signedInDate)));
    const QDateTime expiry = item.signedInExpiryDate();
    if (expiry.isValid())
        lines.append(localizedText("Expires: %1").arg(mediumDateTime(expiry)));
    return lines.join(QLatin1Char('\n'));
}

void KesPrefsActionSettingsSheetViewController::authButtonClicked()
{
    // Tested before the account state: while an attempt waits, the button reads Cancel and must
    // not start a second one.
    if (m_authInProgress) {
        cancelAuthInProgress();
        return;
    }
    if (!m_resolvedActionItem)
        return;
    if (!m_resolvedActionItem->isSignedIn()) {
        startAuth();
        return;
    }
    // The completion holds the sheet until it has run.
    const QPointer<KesPrefsActionSettingsSheetViewController> self(this);
    // Signing out may finish later, so the rebuild waits for the completion, which does nothing if
    // the sheet no longer exists.
    m_resolvedActionItem->signOutWithCompletion([self] {
        if (!self)
            return;
        self->reconfigureAfterAuthStateChange();
        self->focusFirstKeyView();
    });
}

void KesPrefsActionSettingsSheetViewController::startAuth()
{
    // Without a service the sheet stays as it is and shows no waiting state that nothing could
    // end.
    if (!m_resolvedActionItem || !m_signInService)
        return;
    // Set before the service is called, as handleAuthResult drops results that arrive while the
    // flag is off.
    m_authInProgress = true;
    // Each attempt gets a number of its own. If attempt 1 is cancelled the counter moves to 2 and
    // the next start makes it 3, so a late result carrying 1 matches nothing.
    const quint64 attempt = ++m_authAttempt;
    // A field being edited commits, so the sign-in reads what the user typed.
    setFocus(Qt::OtherFocusReason);
    if (m_authSpinner)
        m_authSpinner->show();
    if (m_authCheckmark)
        m_authCheckmark->hide();
    if (m_authAccountLabel)
        m_authAccountLabel->hide();
    if (m_authStatusLabel) {
        m_authStatusLabel->setText(localizedText("Waiting…"));
        m_authStatusLabel->setToolTip(QString());
    }
    if (m_authButton)
        m_authButton->setText(localizedText("Cancel"));
    if (closeButton())
        closeButton()->setEnabled(false);
    // Comes after the focus has left the fields, so an edit is committed before its field is
    // disabled. The auth button is exempt and stays usable as Cancel.
    setControlsEnabled(false);
    const QPointer<KesPrefsActionSettingsSheetViewController> self(this);
    // Called last, so a result delivered before this call returns already finds the waiting state
    // in place and can end it.
    m_signInService->beginAuthForTarget(m_resolvedActionItem,
                                        [self, attempt](const KesExecutionResultPtr &result) {
                                            // The service may hold the callback longer than the
                                            // sheet lives; the guarded pointer then drops the
                                            // result.
                                            if (self)
                                                self->handleAuthResult(attempt, result);
                                        });
}

void KesPrefsActionSettingsSheetViewController::handleAuthResult(quint64 attempt,
                                                                 const KesExecutionResultPtr &result)
{
    // A result of an attempt the user cancelled, or of one before the current, is no longer this sheet's.
    if (attempt != m_authAttempt || !m_authInProgress)
        return;
    // A missing result counts as unknown, which ends below as a failed sign-in.
    const qint64 status = result ? qint64(result->status()) : qint64(KesExecutionStatusUnknown);
    // The real result is still to come. The sheet keeps waiting, and the attempt number is
    // unchanged so that the later result is accepted.
    if (status == KesExecutionStatusCallbackFollows)
        return;
    // Has to precede the rebuild: configuring while the flag is set would put the waiting state
    // onto the new widgets.
    endAuth();
    if (status == KesExecutionStatusSuccess) {
        reconfigureAfterAuthStateChange();
        focusFirstKeyView();
        return;
    }
    // Replaces the signed-out text that endAuth has just written.
    if (m_authStatusLabel)
        m_authStatusLabel->setText(localizedText("Sign in failed."));
    // endAuth leaves the icon hidden for a signed-out action, so it is shown again after its
    // symbol changes.
    if (m_authCheckmark) {
        setAuthCheckmark(QStringLiteral("person.fill.xmark"), kSystemRed);
        m_authCheckmark->show();
    }
}

// Brings the existing widgets back from waiting to the state the item reports now. Success,
// failure and cancelling all pass through here, and each widget is tested because a layout may
// lack it.
void KesPrefsActionSettingsSheetViewController::endAuth()
{
    m_authInProgress = false;
    // Read afresh, since the sign-in may have changed it after the widgets were built.
    const bool signedIn = m_resolvedActionItem && m_resolvedActionItem->isSignedIn();
    if (m_authSpinner)
        m_authSpinner->hide();
    if (m_authCheckmark)
        m_authCheckmark->setVisible(signedIn);
    if (m_authStatusLabel && m_resolvedActionItem) {
        m_authStatusLabel->setText(authStatusTextForResolvedActionItem(*m_resolvedActionItem));
        m_authStatusLabel->setToolTip(authTooltipForResolvedActionItem(*m_resolvedActionItem));
    }
    if (m_authAccountLabel) {
        const QString account = m_resolvedActionItem ? m_resolvedActionItem->signedInLabel() : QString();
        m_authAccountLabel->setText(account);
        m_authAccountLabel->setVisible(!account.isEmpty());
    }
    if (m_authButton)
        m_authButton->setText(signedIn ? localizedText("Sign Out") : localizedText("Sign In"));
    if (closeButton())
        closeButton()->setEnabled(true);
    setControlsEnabled(true);
}

void KesPrefsActionSettingsSheetViewController::cancelAuthInProgress()
{
    // Several paths may cancel the same attempt, such as a dismissal followed by the hide; after
    // the first one the others stop here.
    if (!m_authInProgress)
        return;
    // The attempt's token moves on, so whatever it still reports is dropped.
    ++m_authAttempt;
    // The counter has already moved on, so a result the service reports from within this call is
    // dropped although the flag is still set.
    if (m_signInService && m_resolvedActionItem)
        m_signInService->cancelAuthForLayoutItemIdentifiers({m_resolvedActionItem->layoutItemIdentifier()});
    endAuth();
}

void KesPrefsActionSettingsSheetViewController::setControlsEnabled(bool enabled)
{
    // Starts the recursion at the sheet itself, whose own enabled state is not touched.
    setControlsEnabled(enabled, this);
}

void KesPrefsActionSettingsSheetViewController::setControlsEnabled(bool enabled, QWidget *view)
{
    // Walks the whole tree of children, including those inside controls, because fields may lie
    // several containers deep.
    for (QObject *child : view->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // Children that are windows of their own, such as menus, are left alone together with
        // their contents.
        if (!widget || widget->isWindow())
            continue;
        // Anything that can take the focus counts as a control, besides buttons, which may refuse
        // the focus. Plain labels and containers keep their look.
        const bool isControl =
            qobject_cast<QAbstractButton *>(widget) || widget->focusPolicy() != Qt::NoFocus;
        // The auth button must remain clickable to cancel, the close button is switched separately
        // by the callers, and the status label has to stay readable while it reports the wait.
        if (isControl && widget != m_authButton && widget != closeButton() && widget != m_authStatusLabel)
            widget->setEnabled(enabled);
        setControlsEnabled(enabled, widget);
    }
}

// Runs a refresh that was put off while the user was editing an option. Does nothing if none is
// pending.
void KesPrefsActionSettingsSheetViewController::optionEditingSessionDidEnd()
{
    if (!m_deferredRefreshHandler)
        return;
    const QPointer<KesPrefsActionSettingsSheetViewController> self(this);
    // Delayed by one turn of the main queue, because moving from one field to another ends one
    // session just before the next begins. If an option is being edited by then, the handler stays
    // stored for the next end.
    XVDispatchMainAsync([self] {
        if (!self || !self->m_deferredRefreshHandler || self->isEditingAnyOption())
            return;
        // Taken out and cleared before the call, so the handler may store a new one or rebuild the
        // sheet. Nothing here touches the sheet after it has run.
        const std::function<void()> handler = std::move(self->m_deferredRefreshHandler);
        self->m_deferredRefreshHandler = nullptr;
        handler();
    });
}

void KesPrefsActionSettingsSheetViewController::hideEvent(QHideEvent *event)
{
    // The settings window closing hides the sheet without dismissing it; a spontaneous hide (the window
    // minimized) keeps the sign-in.
    if (!event->spontaneous())
        cancelAuthInProgress();
    // The sign-in is ended before the base class handles the event, while the sheet's content is
    // still in place.
    KesPrefsSheet::hideEvent(event);
}
