/*
 * Runs a stored block when the link is clicked or activated from the keyboard. The URL constructor
 * wraps openLink in such a block and also records the URL, which is what turns the context menu
 * on. Clicks on URL links and the menu's "Open Link" both end in openLink, which goes to a
 * replacement opener if one is set and to the browser otherwise.
 */
#include "Kes/prefs/KesLinkView.h"

#include "Kes/capture/KesBrowserHelper.h"
#include "Kes/capture/KesPasteboardHelper.h"
#include "Kes/popup/KesSymbols.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsIconViews.h"
#include "Platform/pasteboard/Pasteboard.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

// One slot shared by all links, created empty on first use; while it is empty, openLink uses the
// browser.
KesLinkView::UrlOpener &openerSlot()
{
    static KesLinkView::UrlOpener opener;
    return opener;
}

} // namespace

KesLinkView::KesLinkView(const QString &text, const QString &symbolName, Block block, QWidget *parent)
    : QWidget(parent), m_block(std::move(block)), m_label(KesPrefsControls::smallLabelWithText(text))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QColor accent = KesPrefsColors::accent(this);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, accent);
    m_label->setPalette(palette);
    if (!symbolName.isEmpty()) {
        const QImage symbol = KesSymbols::imageNamed(symbolName);
        QLabel *icon = KesPrefsIconViews::iconViewWithImage(QIcon(QPixmap::fromImage(symbol)), accent);
        layout->addWidget(icon, 0, Qt::AlignVCenter);
        layout->addSpacing(3);
    }
    layout->addWidget(m_label, 0, Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
    // A link is a control like any other: Tab reaches it, Space or Return follows it.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Only this constructor sets m_url. A later setBlock changes what a click does, but the context
// menu keeps offering this URL.
KesLinkView::KesLinkView(const QString &text, const QString &symbolName, const QUrl &url, QWidget *parent)
    : KesLinkView(text, symbolName, Block([url] { openLink(url); }), parent)
{
    m_url = url;
    setAccessibleDescription(url.toString());
}

// The handlers hold copies of the URL and no view, so the menu works for callers without a link
// and may outlive the one that showed it.
std::unique_ptr<QMenu> KesLinkView::contextMenuForURL(const QUrl &url)
{
    auto menu = std::make_unique<QMenu>();
    QAction *address = menu->addAction(url.toString(QUrl::FullyEncoded));
    address->setEnabled(false);
    menu->addSeparator();
    QAction *open = menu->addAction(KesLocalizedStrings::text(QStringLiteral("Open Link")));
    QObject::connect(open, &QAction::triggered, [url] { openLink(url); });
    QAction *copy = menu->addAction(KesLocalizedStrings::text(QStringLiteral("Copy")));
    QObject::connect(copy, &QAction::triggered, [url] { copyLink(url); });
    return menu;
}

void KesLinkView::openLink(const QUrl &url)
{
    if (!url.isValid())
        return;
    if (const UrlOpener &opener = openerSlot())
        opener(url);
    else
        KesBrowserHelper::openUrl(url);
}

void KesLinkView::copyLink(const QUrl &url)
{
    if (url.isValid())
        KesPasteboardHelper::sharedInstance()->copyItems(
            {{platform::kPasteboardPlainTextType, url.toString(QUrl::FullyEncoded)}});
}

void KesLinkView::setUrlOpenerForTesting(UrlOpener opener)
{
    openerSlot() = std::move(opener);
}

void KesLinkView::mousePressEvent(QMouseEvent *event)
{
    // QWidget ignores a press by default and passes it to the parent. Accepting it keeps the
    // matching release coming here, where the block runs.
    event->accept();
}

void KesLinkView::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the link before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_block)
        m_block();
    event->accept();
}

void KesLinkView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier && m_block) {
        m_block();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KesLinkView::paintEvent(QPaintEvent *)
{
    // The label is a child that paints its own text, so only the focus ring is drawn here.
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(KesPrefsColors::focus(this), 2));
    // A pen 2 wide reaches 1 to each side of its line, so insetting the rectangle by 1 keeps the
    // stroke inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
}

void KesLinkView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void KesLinkView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void KesLinkView::contextMenuEvent(QContextMenuEvent *event)
{
    // Links made from a block alone have no URL and leave the event to the base class.
    if (!m_url.isValid()) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // popup returns while the menu is still open, so a unique_ptr would destroy it at once. The
    // menu is released and deletes itself on closing instead.
    QMenu *menu = contextMenuForURL(m_url).release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}
