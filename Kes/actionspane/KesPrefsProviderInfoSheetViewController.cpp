/*
 * Builds the sheet that describes one extension: a header with a command menu, sections of facts,
 * and a row with a button for each instance. configureForProviderInfo stores its inputs in members
 * first, then builds the views, which read them back. The menu and its commands work from the same
 * members and so follow the latest configuration. Callbacks from the menu and the buttons reach
 * the sheet through a weak pointer and do nothing once it is gone.
 */
#include "Kes/actionspane/KesPrefsProviderInfoSheetViewController.h"

#include "Kes/actionspane/KesExtensionCommandsMenu.h"
#include "Kes/actionspane/KesPrefsInfoSectionViews.h"
#include "Kes/actionspane/KesPrefsItemNames.h"
#include "Kes/actionspane/KesPrefsProviderInfoActionButton.h"
#include "Kes/actionspane/KesSourceViewerWindowController.h"
#include "Kes/capture/KesBrowserHelper.h"
#include "Kes/extensions/KesExtension.h"
#include "Kes/popup/KesIcon.h"
#include "Kes/popup/KesSymbols.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsIconViews.h"
#include "Kes/prefs/KesPrefsMetrics.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

QString localizedText(const char *english)
{
    return KesLocalizedStrings::text(QString::fromUtf8(english));
}

QIcon symbolIcon(const QString &name)
{
    return QIcon(QPixmap::fromImage(KesSymbols::imageNamed(name)));
}

} // namespace

// The default viewer casts the provider to KesExtension. viewSourceCommand runs the viewer only
// after canViewSource has made the same cast with success, so by that route the pointer handed on
// is not null.
KesPrefsProviderInfoSheetViewController::KesPrefsProviderInfoSheetViewController(QWidget *parent)
    : KesPrefsSheet(parent), m_sourceViewer([](const std::shared_ptr<const KesActionProvider> &provider) {
          KesSourceViewerWindowController::showSourceForExtension(
              std::dynamic_pointer_cast<const KesExtension>(provider));
      }),
      m_urlOpener([](const QUrl &url) { KesBrowserHelper::openUrl(url); })
{
    setObjectName(QStringLiteral("KesPrefsProviderInfoSheet"));
}

QString KesPrefsProviderInfoSheetViewController::configuredProviderIdentifier() const
{
    return m_providerInfo ? m_providerInfo->providerIdentifier() : QString();
}

void KesPrefsProviderInfoSheetViewController::configureForProviderInfo(
    const KesPrefsProviderInfoPtr &info, const std::shared_ptr<const KesActionProvider> &provider,
    const QList<KesPrefsItemInfoPtr> &relatedActionItems, ItemHandler revealActionHandler,
    ItemHandler settingsActionHandler, NewInstanceHandler newInstanceHandler, CloseHandler onClose)
{
    // The members must be set before any view is built: createActionsSectionView reads
    // m_relatedActionItems, and each row tests m_settingsActionHandler to pick its button. Set
    // later, they would leave the rows showing the previous configuration.
    m_providerInfo = info;
    m_provider = provider;
    m_relatedActionItems = relatedActionItems;
    m_revealActionHandler = std::move(revealActionHandler);
    m_settingsActionHandler = std::move(settingsActionHandler);
    m_newInstanceHandler = std::move(newInstanceHandler);
    QList<KesPrefsSheetContentSection> sections;
    // With a null info the sheet has no header and just the instances section.
    if (info) {
        sections.append(KesPrefsSheetContentSection(
            {KesSheetInfoSectionView(KesPrefsSheetInfo::identityInfoForProviderInfo(*info))}, {}, {}, false));
        sections.append(KesPrefsSheetContentSection(
            {KesSheetInfoSectionView(KesPrefsSheetInfo::provenanceInfoForProviderInfo(*info))}, {}, {},
            true));
        // A built-in provider gets no capabilities section. For the other origins, Unknown
        // included, the section appears even if its value is "None".
        if (info->providerProvenance().originKind != KesProviderOriginKind::BuiltIn)
            sections.append(KesPrefsSheetContentSection(
                {KesSheetInfoSectionView(KesPrefsSheetInfo::capabilitiesInfoForProvider(provider))}, {}, {},
                true));
    }
    sections.append(KesPrefsSheetContentSection({createActionsSectionView()}, {}, {}, true));
    configure(info ? headerViewForProviderInfo(*info) : nullptr, sections, std::move(onClose));
}

QWidget *KesPrefsProviderInfoSheetViewController::headerViewForProviderInfo(const KesPrefsProviderInfo &info)
{
    // Cleared first, so that a provider without a name does not leave the pointer on the button of
    // an earlier header.
    m_headerCommandButton = nullptr;
    // No name means no header row, and with it no command button.
    if (info.providerName().isEmpty())
        return nullptr;
    // Stays null when the provider has no drawable icon; the header row is then built with a null
    // image.
    QImage image;
    if (info.providerIcon() && info.providerIcon()->hasDrawableImage())
        image = info.providerIcon()->imageWithHeight(
            KesPrefsMetrics::iconSize, QApplication::palette().color(QPalette::WindowText), false, true);
    QFont bold = QApplication::font();
    bold.setBold(true);
    QLabel *subtitle = KesPrefsControls::smallLabelWithText(localizedText("Extension Info"));
    QPalette palette = subtitle->palette();
    palette.setColor(QPalette::WindowText, KesPrefsColors::secondaryLabel(subtitle));
    subtitle->setPalette(palette);
    QWidget *row = KesSheetHeaderRow(image, KesSheetAttributedText(info.providerName(), bold), subtitle);
    auto *button = new KesCompatMenuButton(symbolIcon(QStringLiteral("ellipsis.circle")),
                                           localizedText("Extension Commands"));
    button->setObjectName(QStringLiteral("KesProviderInfoCommandsButton"));
    button->setToolTip(localizedText("Extension Commands"));
    // The button gets a function instead of a finished menu, so the enabled states are worked out
    // whenever the function is called. The weak pointer makes it return no menu after the sheet is
    // destroyed.
    const QPointer<KesPrefsProviderInfoSheetViewController> self(this);
    button->syncWithMenuProvider(
        [self]() -> std::unique_ptr<QMenu> { return self ? self->headerCommandMenu() : nullptr; });
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_headerCommandButton = button;
    if (QHBoxLayout *layout = KesSheetHeaderRowLayout(row))
        layout->addWidget(button, 0, Qt::AlignTop);
    return row;
}

// Needs a handler and an info, and then either permission to duplicate or an empty layout. With
// duplication off and one instance present the answer is false; with duplication off and none
// present it is true, so a removed action can be added again.
bool KesPrefsProviderInfoSheetViewController::canNewInstance() const
{
    return m_newInstanceHandler && m_providerInfo &&
           (m_providerInfo->duplicationCommandsEnabled() || m_relatedActionItems.isEmpty());
}

bool KesPrefsProviderInfoSheetViewController::canViewSource() const
{
    // The cast gives null for a missing provider as well as for one that is not an extension.
    return bool(std::dynamic_pointer_cast<const KesExtension>(m_provider));
}

QUrl KesPrefsProviderInfoSheetViewController::webPageURL() const
{
    return m_providerInfo ? m_providerInfo->providerProvenance().originURL : QUrl();
}

std::unique_ptr<QMenu> KesPrefsProviderInfoSheetViewController::headerCommandMenu()
{
    const QPointer<KesPrefsProviderInfoSheetViewController> self(this);
    // Wraps a member command as a menu callback and ignores the string it receives. The inner
    // lambda copies the weak pointer, so it stays valid after this method returns and the caller
    // owns the menu.
    const auto run = [self](void (KesPrefsProviderInfoSheetViewController::*command)()) {
        return [self, command](const QString &) {
            if (self)
                (self->*command)();
        };
    };
    // Each command is paired with the test that enables it; the web page entry depends on a
    // non-empty URL.
    return KesExtensionCommandsMenu::menu(
        {}, {run(&KesPrefsProviderInfoSheetViewController::newInstanceCommand), canNewInstance()},
        {run(&KesPrefsProviderInfoSheetViewController::viewSourceCommand), canViewSource()},
        {run(&KesPrefsProviderInfoSheetViewController::viewWebPageCommand), !webPageURL().isEmpty()},
        configuredProviderIdentifier(), false, true);
}

void KesPrefsProviderInfoSheetViewController::newInstanceCommand()
{
    // Checks just what the call needs. The limit on instances lies in canNewInstance, which the
    // menu asks.
    if (m_providerInfo && m_newInstanceHandler)
        m_newInstanceHandler(m_providerInfo);
}

void KesPrefsProviderInfoSheetViewController::viewSourceCommand()
{
    // Repeats the menu's test because the command is public and can be called without the menu.
    if (canViewSource() && m_sourceViewer)
        m_sourceViewer(m_provider);
}

void KesPrefsProviderInfoSheetViewController::viewWebPageCommand()
{
    // One copy of the URL serves both the test and the call.
    const QUrl url = webPageURL();
    if (!url.isEmpty() && m_urlOpener)
        m_urlOpener(url);
}

QWidget *KesPrefsProviderInfoSheetViewController::createActionsSectionView()
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("KesProviderInfoInstances"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(KesPrefsMetrics::tightMargin);
    QLabel *title = KesPrefsControls::smallLabelWithText(localizedText("Instances"));
    QFont bold = KesPrefsControls::smallFont();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    // An empty list shows "None" under the title, and the loop below adds nothing.
    if (m_relatedActionItems.isEmpty())
        layout->addWidget(KesPrefsControls::smallWrappingLabelWithText(localizedText("None")));
    for (const KesPrefsItemInfoPtr &item : m_relatedActionItems)
        layout->addWidget(createActionRowViewForItemInfo(item));
    return section;
}

// Needs a non-null item, since its icon, name and settings flag are read directly.
QWidget *
KesPrefsProviderInfoSheetViewController::createActionRowViewForItemInfo(const KesPrefsItemInfoPtr &item)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    const QColor label = QApplication::palette().color(QPalette::WindowText);
    if (item->displayIcon() && item->displayIcon()->hasDrawableImage()) {
        const QImage image =
            item->displayIcon()->imageWithHeight(KesPrefsMetrics::iconSize, label, false, true);
        // Rendering can still yield a null image; the row then starts with the name instead of an
        // empty icon.
        if (!image.isNull())
            layout->addWidget(KesPrefsIconViews::iconViewWithImage(QIcon(QPixmap::fromImage(image))));
    }
    QLabel *name = KesPrefsControls::truncatingLabelWithText(
        KesItemTitleWithProvider(*item, KesPrefsControls::smallFont(), false).string());
    name->setFont(KesPrefsControls::smallFont());
    // The stretch of 1 gives the name the spare width, so the button keeps its natural size at the
    // end of the row.
    layout->addWidget(name, 1);
    auto *button = new KesPrefsProviderInfoActionButton;
    button->setItemInfo(item);
    button->setAutoRaise(true);
    // Decided once, when the row is built, and captured below, so that icon, text, object name and
    // click agree. An item with settings but no settings handler gets the eye button, which
    // reveals it in the list.
    const bool settings = item->actionSettingsEnabled() && bool(m_settingsActionHandler);
    button->setIcon(symbolIcon(settings ? QStringLiteral("gearshape.fill") : QStringLiteral("eye")));
    // The name is put in after translation, so a translated text has to keep the %1.
    const QString text = settings ? localizedText("Settings for \"%1\"").arg(item->displayName())
                                  : localizedText("Show \"%1\" in the actions list").arg(item->displayName());
    button->setAccessibleName(text);
    button->setToolTip(text);
    button->setObjectName(settings ? QStringLiteral("KesProviderInfoSettingsButton")
                                   : QStringLiteral("KesProviderInfoRevealButton"));
    const QPointer<KesPrefsProviderInfoSheetViewController> self(this);
    // The item and the handler are read at click time. The sheet is the connection's context
    // object, so the connection ends with it. Without a reveal handler the eye button is shown but
    // a click does nothing.
    connect(button, &QToolButton::clicked, this, [self, button, settings] {
        if (!self || !button->itemInfo())
            return;
        const ItemHandler &handler = settings ? self->m_settingsActionHandler : self->m_revealActionHandler;
        if (handler)
            handler(button->itemInfo());
    });
    layout->addWidget(button);
    return row;
}
