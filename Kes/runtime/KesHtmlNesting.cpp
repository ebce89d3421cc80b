/*
 * Measures how deeply HTML nests and how long its lists are in one forward pass, without building
 * a tree. scan keeps a stack of open element names and a parallel stack of item counts, which must
 * grow and shrink together because they share indexes. Totals are added when an element opens, so
 * a scan that stops early, for the watchdog or an unacceptable shape, reports only the part read.
 */
#include "Kes/runtime/KesHtmlNesting.h"

#include "Kes/runtime/KesJSWatchdog.h"

#include <QList>
#include <QString>

#include <algorithm>

namespace {

// Characters read between two questions to the watchdog.
constexpr qsizetype kCheckStrideChars = 1 << 16;

// The comparison is case-sensitive, so names must already be in lower case, as scan makes them.
bool isOneOf(QStringView name, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(),
                       [name](const char *candidate) { return name.compare(QLatin1String(candidate)) == 0; });
}

bool isVoid(QStringView name)
{
    return isOneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                          "source", "track", "wbr", "basefont", "frame", "keygen"});
}

bool isRawText(QStringView name)
{
    return isOneOf(name, {"script", "style", "textarea", "title"});
}

// Elements whose next sibling of the same kind closes them; the search stops at the container.
bool closesItsKind(QStringView name)
{
    return isOneOf(name, {"p", "li", "dt", "dd", "tr", "td", "th", "option"});
}

bool isContainer(QStringView name)
{
    return isOneOf(name,
                   {"ul", "ol", "dl", "table", "tbody", "thead", "tfoot", "select", "div", "blockquote"});
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char(':');
}

} // namespace

KesHtmlNesting::Shape KesHtmlNesting::scan(QStringView html)
{
    Shape shape;
    QList<QString> open;
    // Per open element: the items filed into it so far (lists only).
    QList<qint64> items;
    const qsizetype size = html.size();
    qsizetype nextCheck = kCheckStrideChars;
    qsizetype at = 0;
    // Without an end marker the position moves to the end of the text, which finishes the scan.
    const auto skipPast = [&](QStringView end) {
        const qsizetype found = html.indexOf(end, at, Qt::CaseInsensitive);
        at = found < 0 ? size : found + end.size();
    };
    while (at < size) {
        if (at >= nextCheck) {
            nextCheck = at + kCheckStrideChars;
            if (KesJSWatchdog::hasEndedOnThisThread()) {
                shape.ended = true;
                return shape;
            }
        }
        const qsizetype lt = html.indexOf(QLatin1Char('<'), at);
        if (lt < 0 || lt + 1 >= size)
            break;
        at = lt + 1;
        const QChar first = html[at];
        if (first == QLatin1Char('!')) {
            // A comment may contain ">", so it needs its own end marker. The search starts at the
            // "!", so "<!-->" is already a complete comment.
            if (html.mid(at, 3) == QLatin1String("!--"))
                skipPast(u"-->");
            else
                skipPast(u">");
            continue;
        }
        if (first == QLatin1Char('?')) {
            skipPast(u">");
            continue;
        }
        const bool closing = first == QLatin1Char('/');
        const qsizetype nameStart = closing ? at + 1 : at;
        qsizetype nameEnd = nameStart;
        while (nameEnd < size && isNameChar(html[nameEnd]))
            ++nameEnd;
        if (nameEnd == nameStart || !html[nameStart].isLetter())
            continue; // a lone "<" in text
        const QString name = html.mid(nameStart, nameEnd - nameStart).toString().toLower();
        // The rest of the tag, quoted attribute values included.
        at = nameEnd;
        QChar quote;
        bool selfClosed = false;
        // A ">" inside quotes does not end the tag, as in title="a>b". A null quote means that no
        // quoted value is open.
        while (at < size) {
            const QChar c = html[at++];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                selfClosed = at >= 2 && html[at - 2] == QLatin1Char('/');
                break;
            }
        }
        if (closing) {
            // Closes the innermost match and everything opened inside it: with div, b, i open,
            // "</b>" leaves just div. An end tag without a match is ignored.
            const qsizetype index = open.lastIndexOf(name);
            if (index >= 0) {
                open.resize(index);
                items.resize(index);
            }
            continue;
        }
        ++shape.elements;
        if (selfClosed || isVoid(name))
            continue;
        // Qt files each item into its list by walking the items before it: a long list costs its square.
        if (name == QLatin1String("li")) {
            // The innermost open list takes the item, and its new count is the cost added: four
            // items add 1 + 2 + 3 + 4 = 10. An item outside any list adds nothing here.
            for (qsizetype index = open.size() - 1; index >= 0; --index) {
                if (open[index] == QLatin1String("ul") || open[index] == QLatin1String("ol")) {
                    shape.depthSum += ++items[index];
                    break;
                }
            }
        }
        // For "<ul><li>a<li>b" the second li closes the first, so the depth stays 2. In a nested
        // list the search stops at the inner ul, leaving the outer li open.
        if (closesItsKind(name)) {
            for (qsizetype index = open.size() - 1; index >= 0 && !isContainer(open[index]); --index) {
                if (open[index] == name) {
                    open.resize(index);
                    items.resize(index);
                    break;
                }
            }
        }
        open.append(name);
        items.append(0);
        // Each opened element adds its own depth, so three nested ones add 1 + 2 + 3 = 6.
        shape.depthSum += open.size();
        shape.maxDepth = std::max(shape.maxDepth, static_cast<int>(open.size()));
        if (!shape.isAcceptable())
            return shape;
        // Markup inside these elements is text, so the scan jumps past the matching "</name" and
        // pops the element here, since its end tag is now consumed. The leftover ">" is passed
        // over by the next search for "<".
        if (isRawText(name)) {
            skipPast(QString(QLatin1String("</") + name));
            open.removeLast();
            items.removeLast();
        }
    }
    return shape;
}
