/*
 * Shows the available update's title, description and release notes, with one button to act on it
 * and one to put it off. The widget keeps no update state: updateView() copies everything from the
 * updates controller on construction, on each show and on each status notification. Clicks and
 * shortcuts meet in performAction() and dismiss(), and closing is left to the m_dismiss callback.
 */
#include "Kes/updates/KesPrefsReleaseNotesViewController.h"

#include "Kes/popup/KesSymbols.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "Kes/updates/KesReleaseNotesBrowser.h"
#include "Kes/updates/KesReleaseNotesHtml.h"
#include "Kes/updates/KesUpdatesController.h"
#include "Platform/bundle/Bundle.h"
#include "XVKit/XVSystemQueries.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// A missing or unreadable resource gives an empty sheet, so the notes appear in the default style
// instead of failing.
QString styleSheetText()
{
    const QString path =
        platform::Bundle::main()->pathForResource(QStringLiteral("ReleaseNotesStyle"), QStringLiteral("css"));
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// The status symbol at icon size in the system green, as the updates box shows it.
QImage tintedGreen(const QImage &symbol)
{
    // Keeping the aspect ratio means a symbol that is not square ends up smaller than the icon
    // size on one side. The format needs an alpha channel for the tinting below.
    QImage image = symbol
                       .scaled(KesPrefsMetrics::iconSize, KesPrefsMetrics::iconSize, Qt::KeepAspectRatio,
                               Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn keeps the symbol's transparency and replaces its colour, so the fill colours the
    // shape and not the whole rectangle.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), QColor(52, 199, 89));
    return image;
}

} // namespace

KesPrefsReleaseNotesViewController::KesPrefsReleaseNotesViewController(
    KesPrefsServices &services, std::function<void(const QUrl &)> opener, QWidget *parent)
    : QWidget(parent), m_services(services)
{
    auto *panel = new QVBoxLayout(this);
    panel->setContentsMargins(KesPrefsMetrics::outerMargin, KesPrefsMetrics::outerMargin,
                              KesPrefsMetrics::outerMargin, KesPrefsMetrics::outerMargin);
    panel->setSpacing(KesPrefsMetrics::innerMargin);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(KesPrefsMetrics::tightMargin);
    m_titleImage = new QLabel(this);
    m_titleImage->setFixedSize(KesPrefsMetrics::iconSize, KesPrefsMetrics::iconSize);
    // No parent is passed here; the label gets one when its row joins the panel's layout.
    m_title = KesPrefsControls::singleLineLabelWithText(QString());
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleRow->addWidget(m_titleImage);
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    panel->addLayout(titleRow);

    m_info = KesPrefsControls::smallWrappingLabelWithText(QString());
    panel->addWidget(m_info);
    QLabel *notesLabel =
        KesPrefsControls::smallLabelWithText(KesLocalizedStrings::text(QStringLiteral("Release notes:")));
    QFont smallBold = notesLabel->font();
    smallBold.setBold(true);
    notesLabel->setFont(smallBold);
    panel->addWidget(notesLabel);

    auto *box = new QFrame(this);
    box->setFrameShape(QFrame::Box);
    box->setFixedWidth(kNotesWidth);
    box->setMinimumHeight(kNotesMinimumHeight);
    auto *boxLayout = new QVBoxLayout(box);
    // One pixel on each side keeps the browser from covering the frame's line.
    boxLayout->setContentsMargins(1, 1, 1, 1);
    m_notes = new KesReleaseNotesBrowser(std::move(opener), box);
    // Must precede the first setHtml(): QTextDocument applies the default style sheet to HTML set
    // afterwards, not to existing content.
    m_notes->document()->setDefaultStyleSheet(styleSheetText());
    boxLayout->addWidget(m_notes);
    // The stretch factor gives extra window height to the notes.
    panel->addWidget(box, 1);
    // The layout adds its own innerMargin as well, so the gap above the buttons comes to
    // outerMargin.
    panel->addSpacing(KesPrefsMetrics::outerMargin - KesPrefsMetrics::innerMargin);

    auto *buttons = new QHBoxLayout;
    m_notNow = new QPushButton(KesLocalizedStrings::text(QStringLiteral("Not Now")), this);
    m_action = new QPushButton(QString(), this);
    m_action->setDefault(true);
    m_action->setAutoDefault(true);
    buttons->addWidget(m_notNow);
    buttons->addStretch(1);
    buttons->addWidget(m_action);
    panel->addLayout(buttons);
    connect(m_notNow, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(m_action, &QPushButton::clicked, this, [this] { performAction(); });
    auto *close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(close, &QShortcut::activated, this, [this] { dismiss(); });
    // A default button answers Return only inside a QDialog, so the shortcuts cover other windows
    // too. Key_Enter is the one on the keypad.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *perform = new QShortcut(QKeySequence(key), this);
        connect(perform, &QShortcut::activated, this, [this] { performAction(); });
    }

    // The callback captures this, so the observation is held in a member and must not outlive the
    // widget.
    m_statusObservation =
        platform::NotificationObservation(KesUpdatesControllerStatusChangedNotification, nullptr,
                                          [this](const platform::Notification &) { updateView(); });
    // Runs last because it fills the labels, the browser and the button created above.
    updateView();
}

// Asked for on each use and not stored, so a replaced controller is picked up. The result may be
// null, and callers check it.
std::shared_ptr<KesUpdatesController> KesPrefsReleaseNotesViewController::updatesController() const
{
    return m_services.prefsUpdatesController();
}

void KesPrefsReleaseNotesViewController::showEvent(QShowEvent *event)
{
    // Refreshes before the widget appears, so reopening it does not show old text.
    updateView();
    QWidget::showEvent(event);
}

void KesPrefsReleaseNotesViewController::updateView()
{
    const std::shared_ptr<KesUpdatesController> controller = updatesController();
    if (!controller) {
        m_title->clear();
        m_info->clear();
        m_notes->clear();
        m_action->setText(QString());
        return;
    }
    // An empty name or an unknown symbol leads to a null image, and the empty pixmap then clears
    // an icon from an earlier state.
    const QImage symbol = controller->titleSymbolName().isEmpty()
                              ? QImage()
                              : KesSymbols::imageNamed(controller->titleSymbolName());
    m_titleImage->setPixmap(symbol.isNull() ? QPixmap() : QPixmap::fromImage(tintedGreen(symbol)));
    m_title->setText(controller->titleString());
    m_info->setText(controller->availableEntityDescription(true));
    // Absent notes become an empty string, which empties the browser instead of leaving the
    // previous update's text.
    m_notes->setHtml(KesReleaseNotesHtml::preprocess(controller->availableReleaseNotes().value_or(QString()),
                                                     XVBuildNumber().toLongLong()));
    m_action->setText(controller->actionButtonTitle());
}

void KesPrefsReleaseNotesViewController::performAction()
{
    // The local pointer keeps the controller alive during the call. The panel closes afterwards
    // even when there is no controller.
    if (const std::shared_ptr<KesUpdatesController> controller = updatesController())
        controller->performInstall();
    dismiss();
}

void KesPrefsReleaseNotesViewController::dismiss()
{
    // The callback is optional; without one, the buttons and shortcuts leave the panel open.
    if (m_dismiss)
        m_dismiss();
}
