/*
 * Breaks a text into lines, measures them and paints them over a dimmed background. Measuring,
 * listing and drawing go through one layout function, so equal text, font and maximum size give
 * equal lines. Setting the text or its frame does not repaint; the owner sets both and then calls
 * update().
 */
#include "Kes/popup/LargeTextView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// One line as drawn: trailing white space is gone and the width is capped at the wrap width.
struct Line {
    QString text;
    double width = 0;
};

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

// The text broken into lines of at most the width, as many as fit the height (at least one); the last one
// takes the rest of the text, elided, when text was left out.
QList<Line> layOut(const LargeTextView::Text &text, const QSizeF &maxSize)
{
    QList<Line> lines;
    if (text.string.isEmpty())
        return lines;
    const QFontMetricsF metrics(text.font);
    const double width = std::max(1.0, maxSize.width());
    const double lineHeight = metrics.lineSpacing();
    // A height measured as n lines must hold n lines again, whatever the rounding.
    const qsizetype maxLines =
        std::max<qsizetype>(1, static_cast<qsizetype>(std::floor(maxSize.height() / lineHeight + 1e-6)));

    QString string = text.string;
    // QTextLayout breaks at the line separator, not at a newline character. Replacing one
    // character by one keeps the positions in the string unchanged.
    for (QChar &c : string) {
        if (isLineBreak(c))
            c = QChar::LineSeparator;
    }
    QTextLayout layout(string, text.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> broken;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        broken.append(line);
        // One line too many is enough to know that text is left out: with room for 3 lines the
        // loop stops at 4, however long the text is.
        if (broken.size() > maxLines)
            break;
    }
    layout.endLayout();

    const bool truncated = broken.size() > maxLines;
    const qsizetype shown = std::min<qsizetype>(broken.size(), maxLines);
    for (qsizetype i = 0; i < shown; ++i) {
        const QTextLine &line = broken.at(i);
        QString part = string.mid(line.textStart(), line.textLength());
        // Trailing spaces and the separator itself would shift a centred line to the left.
        while (!part.isEmpty() && (part.back().isSpace()))
            part.chop(1);
        // The last line is elided from everything that remains, with breaks turned into spaces,
        // because elidedText works on a single line.
        if (truncated && i == shown - 1) {
            QString rest = string.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            part = metrics.elidedText(rest, Qt::ElideRight, width);
        }
        lines.append({part, std::min(width, metrics.horizontalAdvance(part))});
    }
    return lines;
}

} // namespace

LargeTextView::LargeTextView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

void LargeTextView::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    update();
}

// An empty text has no lines and measures 0 × 0; three lines at a spacing of 20 are 60 high.
QSizeF LargeTextView::boundingSize(const Text &text, const QSizeF &maxSize)
{
    const QList<Line> lines = layOut(text, maxSize);
    double width = 0;
    for (const Line &line : lines)
        width = std::max(width, line.width);
    return {width, lines.size() * QFontMetricsF(text.font).lineSpacing()};
}

QStringList LargeTextView::visibleLines(const Text &text, const QSizeF &maxSize)
{
    QStringList strings;
    for (const Line &line : layOut(text, maxSize))
        strings.append(line.text);
    return strings;
}

void LargeTextView::drawText(QPainter &painter, const Text &text, const QRectF &rect)
{
    const QFontMetricsF metrics(text.font);
    const double wrapWidth = text.wrapWidth > 0 ? text.wrapWidth : rect.width();
    const QList<Line> lines = layOut(text, QSizeF(wrapWidth, rect.height()));
    const bool rightToLeft = text.string.isRightToLeft();
    painter.save();
    painter.setFont(text.font);
    painter.setPen(text.color);
    double y = rect.top();
    for (const Line &line : lines) {
        double x = rect.left();
        // With a line of 200 in a rectangle of 300, centring adds 50 to x and right-to-left text
        // adds 100.
        if (text.alignment.testFlag(Qt::AlignHCenter))
            x += (rect.width() - line.width) / 2;
        else if (rightToLeft)
            x += rect.width() - line.width;
        // A point given to QPainter::drawText is the baseline, hence the ascent.
        painter.drawText(QPointF(x, y + metrics.ascent()), line.text);
        y += metrics.lineSpacing();
    }
    painter.restore();
}

void LargeTextView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Source replaces the old pixels, so repeated paints do not add up to a darker dimming.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, m_translucent ? static_cast<float>(kDimAlpha) : 1.0f));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    drawText(painter, m_text, m_textFrame);
}
