/*
 * Shows a description as wrapped text with clickable web links. The text is parsed once into runs,
 * and buildDocument() turns the runs into a text document, again whenever the colours change. That
 * one document serves measuring, hit testing and painting, so each of these sets the text width it
 * needs before using it. A URL becomes a link only by passing allowedLinkURL(), and an empty QUrl
 * means "no link" throughout.
 */
#include "Kes/prefs/KesPrefsDescriptionLabel.h"

#include "Kes/prefs/KesLinkView.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "XVKit/XVLinkDetector.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextCursor>

#include <cmath>

namespace {

// Plain text with the written-out web addresses in it as links.
void appendPlain(QList<KesPrefsDescriptionLabel::Run> &runs, const QString &text)
{
    if (text.isEmpty())
        return;
    // at marks the end of the text already turned into runs, which relies on the links coming in
    // ascending order. In 20 characters with a link at 4 of length 10, the runs cover 0 to 4, 4 to
    // 14 and 14 to 20. A refused link does not move at, so its characters join the next plain run.
    qsizetype at = 0;
    for (const XVLink &link : XVLinkDetector::links(text)) {
        const QString matched = text.mid(link.location, link.length);
        const QUrl url = KesPrefsDescriptionLabel::allowedDetectedLinkURL(link.url, matched);
        if (url.isEmpty())
            continue;
        if (link.location > at)
            runs.append({text.mid(at, link.location - at), {}});
        runs.append({matched, url});
        at = link.location + link.length;
    }
    if (at < text.size())
        runs.append({text.mid(at), {}});
}

} // namespace

KesPrefsDescriptionLabel::KesPrefsDescriptionLabel(const QString &descriptionText, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change over a link.
    setMouseTracking(true);
    m_document.setDocumentMargin(0);
    m_document.setDefaultFont(KesPrefsControls::smallFont());
    m_runs = descriptionRuns(descriptionText);
    buildDocument();
    setAccessibleName(m_document.toPlainText());
}

QUrl KesPrefsDescriptionLabel::allowedLinkURL(const QUrl &url)
{
    // The scheme must be http or https and a host must be present; anything else comes back as the
    // empty URL.
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    return {};
}

QUrl KesPrefsDescriptionLabel::allowedDetectedLinkURL(const QUrl &url, const QString &matchedText)
{
    // The visible text has to spell out the scheme itself. A bare host name stays plain text even
    // when the detector supplies a complete URL for it.
    const QString lower = matchedText.toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://")))
        return {};
    return allowedLinkURL(url);
}

QList<KesPrefsDescriptionLabel::Run> KesPrefsDescriptionLabel::descriptionRuns(const QString &descriptionText)
{
    // Matches a bracketed title followed directly by a target in parentheses, neither of them
    // empty.
    static const QRegularExpression pattern(QStringLiteral("\\[([^\\]]+)\\]\\(([^)]+)\\)"));
    QList<Run> runs;
    qsizetype at = 0;
    auto matches = pattern.globalMatch(descriptionText);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        appendPlain(runs, descriptionText.mid(at, match.capturedStart() - at));
        const QString text = match.captured(1);
        // A malformed target yields an invalid URL in strict mode, which has no scheme and is
        // refused like any other. The whole match is then shown as written, brackets included, and
        // is not searched for addresses again.
        const QUrl url = allowedLinkURL(QUrl(match.captured(2), QUrl::StrictMode));
        if (!url.isEmpty() && !text.isEmpty())
            runs.append({text, url});
        else
            runs.append({match.captured(0), {}});
        at = match.capturedEnd();
    }
    // The text after the last match, or all of it when nothing matched; appendPlain() ignores an
    // empty rest.
    appendPlain(runs, descriptionText.mid(at));
    return runs;
}

void KesPrefsDescriptionLabel::buildDocument()
{
    m_document.clear();
    QTextCursor cursor(&m_document);
    QTextCharFormat plain;
    plain.setForeground(KesPrefsColors::secondaryLabel(this));
    QTextCharFormat link;
    link.setForeground(palette().color(QPalette::Link));
    link.setFontUnderline(true);
    for (const Run &run : m_runs) {
        if (run.url.isEmpty()) {
            cursor.insertText(run.text, plain);
        } else {
            QTextCharFormat format = link;
            format.setAnchor(true);
            // Fully encoded, so that the strict parsing in linkURLAtPoint() can read the URL back
            // from the anchor.
            format.setAnchorHref(run.url.toString(QUrl::FullyEncoded));
            cursor.insertText(run.text, format);
        }
    }
    // The height may have changed along with the content, so the layout has to ask again, not just
    // repaint.
    updateGeometry();
    update();
}

int KesPrefsDescriptionLabel::heightForWidth(int width) const
{
    if (width <= 0)
        return 0;
    // This lays out the shared document for a width that may only be a trial, which is why
    // painting and hit testing set the real one again. Rounding up, 31.2 to 32 for instance, keeps
    // the last line from being cut.
    m_document.setTextWidth(width);
    return int(std::ceil(m_document.size().height()));
}

QSize KesPrefsDescriptionLabel::sizeHint() const
{
    // A width of 0 would make heightForWidth() answer 0 and the label vanish from the layout, so
    // 200 is assumed until there is a real one.
    const int w = width() > 0 ? width() : 200;
    return {w, heightForWidth(w)};
}

QSize KesPrefsDescriptionLabel::minimumSizeHint() const
{
    // No minimum width, so a row may narrow the label freely; the height asked for belongs to its
    // present width.
    return {0, heightForWidth(width() > 0 ? width() : 200)};
}

QUrl KesPrefsDescriptionLabel::linkURLAtPoint(const QPointF &point) const
{
    m_document.setTextWidth(width());
    const QAbstractTextDocumentLayout *layout = m_document.documentLayout();
    // A little slack around the glyphs, as a pointer on a link's edge means the link.
    for (const QPointF &probe : {point, point + QPointF(2, 0), point - QPointF(2, 0), point + QPointF(0, 2),
                                 point - QPointF(0, 2)}) {
        // The exact point is probed first, so a link directly under the pointer wins over a
        // neighbour within the slack.
        const QString href = layout->anchorAt(probe);
        if (!href.isEmpty())
            return QUrl(href, QUrl::StrictMode);
    }
    return {};
}

void KesPrefsDescriptionLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_document.setTextWidth(width());
    m_document.drawContents(&painter);
}

void KesPrefsDescriptionLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_document.setTextWidth(width());
}

void KesPrefsDescriptionLabel::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(linkURLAtPoint(event->position()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    QWidget::mouseMoveEvent(event);
}

void KesPrefsDescriptionLabel::mousePressEvent(QMouseEvent *event)
{
    // Only the left button arms a link; a press with another button, or beside the links, clears
    // what was remembered.
    m_pressedLink = event->button() == Qt::LeftButton ? linkURLAtPoint(event->position()) : QUrl();
    if (m_pressedLink.isEmpty())
        QWidget::mousePressEvent(event);
    else
        event->accept();
}

void KesPrefsDescriptionLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const QUrl url = event->button() == Qt::LeftButton ? linkURLAtPoint(event->position()) : QUrl();
    // Press and release must meet the same URL: dragging off the link, or on to one with another
    // URL, opens nothing.
    if (!url.isEmpty() && url == m_pressedLink) {
        m_pressedLink = QUrl();
        // Only web links reach the document, but the opener is told nothing else either.
        KesLinkView::openLink(allowedLinkURL(url));
        event->accept();
        return;
    }
    m_pressedLink = QUrl();
    QWidget::mouseReleaseEvent(event);
}

void KesPrefsDescriptionLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The colours are baked into the document: a window turning dark (or a label made before it joined
    // its window) would keep the old ones.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        buildDocument();
}

void KesPrefsDescriptionLabel::contextMenuEvent(QContextMenuEvent *event)
{
    const QUrl url = linkURLAtPoint(event->pos());
    if (url.isEmpty()) {
        // Ignoring the event passes it to the parent widget, which may have a menu of its own.
        event->ignore();
        return;
    }
    // popup() returns while the menu is still open, so a unique_ptr held here would destroy it at
    // once. Ownership is released and the menu deletes itself when it closes.
    QMenu *menu = KesLinkView::contextMenuForURL(url).release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}
