#include "Kes/runtime/KesAttributedString.h"

#include "Kes/runtime/KesJSWatchdog.h"

#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextOption>
#include <QVariantMap>

#include <algorithm>

namespace {

// Paragraphs read between two questions to the watchdog.
constexpr int kCheckStrideBlocks = 1024;

const QString kMarkerKey = QStringLiteral("marker");
const QString kIdKey = QStringLiteral("id");

// Takes the largest fitting value again and again; the subtractive pairs in the table spare a
// special case. 1994 gives m, cm, xc and iv, so "mcmxciv". Numbers outside 1 to 3999 are written
// in decimal digits.
QString romanNumeral(int number)
{
    static const struct {
        int value;
        const char *text;
    } table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                 {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    if (number <= 0 || number >= 4000)
        return QString::number(number);
    QString text;
    for (const auto &entry : table) {
        while (number >= entry.value) {
            text += QLatin1String(entry.text);
            number -= entry.value;
        }
    }
    return text;
}

QString alphabetic(int number)
{
    if (number <= 0)
        return QString::number(number);
    QString text;
    while (number > 0) {
        // Letters have no zero, so one is taken off before each division. 26 gives "z"; for 28, 27
        // % 26 gives "b", then the remaining 1 becomes 0 and gives "a": "ab".
        --number;
        text.prepend(QChar(u'a' + number % 26));
        number /= 26;
    }
    return text;
}

QTextListFormat::Style listStyle(const QString &markerFormat)
{
    static const QHash<QString, QTextListFormat::Style> styles = {
        {QStringLiteral("disc"), QTextListFormat::ListDisc},
        {QStringLiteral("circle"), QTextListFormat::ListCircle},
        {QStringLiteral("square"), QTextListFormat::ListSquare},
        {QStringLiteral("decimal"), QTextListFormat::ListDecimal},
        {QStringLiteral("lower-alpha"), QTextListFormat::ListLowerAlpha},
        {QStringLiteral("upper-alpha"), QTextListFormat::ListUpperAlpha},
        {QStringLiteral("lower-roman"), QTextListFormat::ListLowerRoman},
        {QStringLiteral("upper-roman"), QTextListFormat::ListUpperRoman},
    };
    return styles.value(markerFormat, QTextListFormat::ListDisc);
}

QString markerFormatOf(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListCircle:
        return QStringLiteral("circle");
    case QTextListFormat::ListSquare:
        return QStringLiteral("square");
    case QTextListFormat::ListDecimal:
        return QStringLiteral("decimal");
    case QTextListFormat::ListLowerAlpha:
        return QStringLiteral("lower-alpha");
    case QTextListFormat::ListUpperAlpha:
        return QStringLiteral("upper-alpha");
    case QTextListFormat::ListLowerRoman:
        return QStringLiteral("lower-roman");
    case QTextListFormat::ListUpperRoman:
        return QStringLiteral("upper-roman");
    default:
        return QStringLiteral("disc");
    }
}

} // namespace

KesAttributedString::KesAttributedString(const QString &text, const QTextCharFormat &format,
                                         const QTextBlockFormat &paragraphStyle)
{
    append(text, format, paragraphStyle);
}

QString KesAttributedString::string() const
{
    QString text;
    text.reserve(m_length);
    for (const Run &run : m_runs)
        text += run.text;
    return text;
}

// An index outside the text gives a default format, as does any index in an empty string.
QTextCharFormat KesAttributedString::characterFormatAt(qsizetype index) const
{
    qsizetype start = 0;
    for (const Run &run : m_runs) {
        if (index >= start && index < start + run.text.size())
            return run.characterFormat;
        start += run.text.size();
    }
    return {};
}

QTextBlockFormat KesAttributedString::paragraphStyleAt(qsizetype index) const
{
    qsizetype start = 0;
    for (const Run &run : m_runs) {
        if (index >= start && index < start + run.text.size())
            return run.paragraphStyle;
        start += run.text.size();
    }
    return {};
}

void KesAttributedString::append(const QString &text, const QTextCharFormat &format,
                                 const QTextBlockFormat &paragraphStyle)
{
    if (text.isEmpty())
        return;
    // Text joins the last run only when both formats match, which keeps neighbouring runs distinct
    // without a call to normalize. Empty text is turned away above, so no empty run is stored.
    if (!m_runs.isEmpty() && m_runs.last().characterFormat == format &&
        m_runs.last().paragraphStyle == paragraphStyle)
        m_runs.last().text += text;
    else
        m_runs.append(Run{text, format, paragraphStyle});
    m_length += text.size();
}

// Makes a run begin at the index and returns that run's position in the list. With runs "abc" and
// "de", 4 cuts the second into "d" and "e" and returns 2; 3 is already a border and returns 1; 5,
// the end, returns 2, the number of runs. The split leaves equal neighbours, so callers normalize
// afterwards.
qsizetype KesAttributedString::splitAt(qsizetype index)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < m_runs.size(); ++i) {
        const qsizetype length = m_runs[i].text.size();
        if (index == start)
            return i;
        if (index < start + length) {
            Run tail = m_runs[i];
            tail.text = m_runs[i].text.mid(index - start);
            m_runs[i].text.truncate(index - start);
            m_runs.insert(i + 1, tail);
            return i + 1;
        }
        start += length;
    }
    return m_runs.size();
}

// Drops empty runs and joins neighbours whose two formats are equal. The text and m_length stay
// the same; run positions taken before the call no longer hold.
void KesAttributedString::normalize()
{
    QList<Run> joined;
    for (Run &run : m_runs) {
        if (run.text.isEmpty())
            continue;
        if (!joined.isEmpty() && joined.last().characterFormat == run.characterFormat &&
            joined.last().paragraphStyle == run.paragraphStyle)
            joined.last().text += run.text;
        else
            joined.append(std::move(run));
    }
    m_runs = std::move(joined);
}

void KesAttributedString::insert(qsizetype index, const QString &text, const QTextCharFormat &format)
{
    if (text.isEmpty())
        return;
    // An index outside the text is moved to the nearest end. The new run has an empty paragraph
    // style of its own and does not take over that of its neighbours.
    const qsizetype at = splitAt(std::clamp<qsizetype>(index, 0, m_length));
    m_runs.insert(at, Run{text, format, QTextBlockFormat()});
    m_length += text.size();
    normalize();
}

void KesAttributedString::changeCharacterFormats(qsizetype start, qsizetype length,
                                                 const std::function<void(QTextCharFormat &format)> &change)
{
    // The range is cut to the text: a start of -2 with length 5 covers units 0 to 2, and a
    // negative length covers nothing.
    const qsizetype from = std::clamp<qsizetype>(start, 0, m_length);
    const qsizetype to = std::clamp<qsizetype>(start + length, from, m_length);
    if (from == to)
        return;
    // The front border is split first. The later split lies behind it and cannot move first,
    // whereas the reverse order could leave end one too small.
    const qsizetype first = splitAt(from);
    const qsizetype end = splitAt(to);
    // The callback runs once per run and receives that run's own format, so it can alter one
    // property and leave the other differences within the range alone.
    for (qsizetype i = first; i < end; ++i)
        change(m_runs[i].characterFormat);
    normalize();
}

void KesAttributedString::setParagraphStyle(qsizetype start, qsizetype length, const QTextBlockFormat &style)
{
    const qsizetype from = std::clamp<qsizetype>(start, 0, m_length);
    const qsizetype to = std::clamp<qsizetype>(start + length, from, m_length);
    if (from == to)
        return;
    // Split in the same order as in changeCharacterFormats, for the same reason. The style is
    // replaced whole, list property included.
    const qsizetype first = splitAt(from);
    const qsizetype end = splitAt(to);
    for (qsizetype i = first; i < end; ++i)
        m_runs[i].paragraphStyle = style;
    normalize();
}

// Reads the chain of lists a paragraph is in, outermost first, so the last entry is the list that
// holds the item. A style without the property gives an empty chain.
QList<KesAttributedString::TextList> KesAttributedString::textLists(const QTextBlockFormat &style)
{
    QList<TextList> lists;
    for (const QVariant &entry : style.property(kTextListsProperty).toList()) {
        const QVariantMap map = entry.toMap();
        lists.append(TextList{map.value(kMarkerKey).toString(), map.value(kIdKey).toLongLong()});
    }
    return lists;
}

void KesAttributedString::setTextLists(QTextBlockFormat &style, const QList<TextList> &lists)
{
    if (lists.isEmpty()) {
        // The property is removed rather than set to an empty list, so the style equals one that
        // never had lists and their runs can be joined.
        style.clearProperty(kTextListsProperty);
        return;
    }
    QVariantList entries;
    for (const TextList &list : lists)
        entries.append(QVariantMap{{kMarkerKey, list.markerFormat}, {kIdKey, list.identity}});
    style.setProperty(kTextListsProperty, entries);
}

// Bullets ignore the ordinal. The lettered and roman forms add a full stop: 28 in "lower-alpha"
// gives "ab." and 4 in "upper-roman" gives "IV.". "decimal" and unknown formats share the last
// line, so 3 gives "3.".
QString KesAttributedString::markerForItem(const QString &markerFormat, int ordinal)
{
    if (markerFormat == QLatin1String("disc"))
        return QStringLiteral("\u2022");
    if (markerFormat == QLatin1String("circle"))
        return QStringLiteral("\u25e6");
    if (markerFormat == QLatin1String("square"))
        return QStringLiteral("\u25aa");
    if (markerFormat == QLatin1String("hyphen"))
        return QStringLiteral("-");
    if (markerFormat == QLatin1String("lower-alpha"))
        return alphabetic(ordinal) + QLatin1Char('.');
    if (markerFormat == QLatin1String("upper-alpha"))
        return alphabetic(ordinal).toUpper() + QLatin1Char('.');
    if (markerFormat == QLatin1String("lower-roman"))
        return romanNumeral(ordinal) + QLatin1Char('.');
    if (markerFormat == QLatin1String("upper-roman"))
        return romanNumeral(ordinal).toUpper() + QLatin1Char('.');
    return QString::number(ordinal) + QLatin1Char('.');
}

qreal KesAttributedString::defaultTabInterval()
{
    return kDefaultTabIntervalPt;
}

qreal KesAttributedString::pointSize(const QFont &font)
{
    // A font set by pixel size reports no positive point size; its pixel number is then returned
    // as it is, without conversion. 0 means neither is set.
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    return font.pixelSize() > 0 ? font.pixelSize() : 0;
}

KesAttributedString KesAttributedString::fromDocument(const QTextDocument &document)
{
    KesAttributedString result;
    const qreal unit = defaultTabInterval();
    QHash<const QTextList *, qint64> identities;
    // The lists open at each indent level, for the chain of a nested item.
    QList<TextList> open;
    bool first = true;
    QTextCharFormat separatorFormat;
    QTextBlockFormat separatorStyle;
    // Items counted on the way: QTextList::itemNumber searches the list, the square of a long one.
    QHash<const QTextList *, int> itemCounts;
    int blockIndex = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A script's conversion of a long document stops when the script is stopped.
        if (++blockIndex % kCheckStrideBlocks == 0 && KesJSWatchdog::hasEndedOnThisThread())
            break;
        if (!first)
            result.append(QStringLiteral("\n"), separatorFormat, separatorStyle);
        first = false;
        QTextBlockFormat style = block.blockFormat();
        // This property ties the block to an object of this document, such as its list. It means
        // nothing outside it and would make otherwise equal styles differ.
        style.clearProperty(QTextFormat::ObjectIndex);
        QString marker;
        if (const QTextList *list = block.textList()) {
            const int level = std::max(1, list->format().indent());
            // Lists are numbered from 1 in the order they are first met, so identities tell lists
            // apart within one result only.
            if (!identities.contains(list))
                identities.insert(list, identities.size() + 1);
            const TextList entry{markerFormatOf(list->format().style()), identities.value(list)};
            // Lists at this level or deeper are closed before the item's own is added. Items at
            // levels 1, 2 and 1 get chains of one, two and one entries.
            while (open.size() >= level)
                open.removeLast();
            open.append(entry);
            setTextLists(style, open);
            // The negative indent cancels the margin on the first line, and later lines align with
            // the text. At level 2 the margin is 2 units, with tab stops at 1.3 for the marker and
            // 2 for the text, which the marker's two tabs use.
            style.setLeftMargin(level * unit);
            style.setTextIndent(-level * unit);
            style.setTabPositions({QTextOption::Tab((level - 1) * unit + 0.3 * unit, QTextOption::LeftTab),
                                   QTextOption::Tab(level * unit, QTextOption::LeftTab)});
            marker =
                QLatin1Char('\t') + markerForItem(entry.markerFormat, ++itemCounts[list]) + QLatin1Char('\t');
        } else {
            // A plain paragraph closes the chain, but the counters stay: a later item of the same
            // QTextList goes on with the next number.
            open.clear();
        }
        if (!marker.isEmpty())
            result.append(marker, block.charFormat(), style);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QString text = fragment.text();
            // Embedded objects such as images stand in the text as this character; a fragment of
            // nothing else becomes empty and append ignores it.
            text.remove(QChar::ObjectReplacementCharacter);
            result.append(text, fragment.charFormat(), style);
        }
        separatorFormat = block.charFormat();
        separatorStyle = style;
    }
    return result;
}

void KesAttributedString::toDocument(QTextDocument &document) const
{
    // A cleared document still has one empty block, which takes the first paragraph; blocks are
    // inserted only from the second on. An empty string therefore gives one empty block.
    document.clear();
    QTextCursor cursor(&document);
    QHash<qint64, QTextList *> lists;
    const QString text = string();
    // Each run's start, to find the formats of a paragraph's pieces.
    QList<qsizetype> starts;
    qsizetype offset = 0;
    for (const Run &run : m_runs) {
        starts.append(offset);
        offset += run.text.size();
    }
    qsizetype position = 0;
    qsizetype firstRun = 0;
    bool first = true;
    for (;;) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), position);
        if (end < 0)
            end = text.size();
        // The empty paragraph after a final line feed has no unit, and so no style, of its own.
        const QTextBlockFormat style = position < m_length ? paragraphStyleAt(position) : QTextBlockFormat();
        if (!first)
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        first = false;
        qsizetype contentStart = position;
        const QList<TextList> paragraphLists = textLists(style);
        QTextBlockFormat blockFormat = style;
        blockFormat.clearProperty(kTextListsProperty);
        if (paragraphLists.isEmpty()) {
            cursor.setBlockFormat(blockFormat);
        } else {
            // The list draws the marker and the indent itself.
            if (text.mid(position, 1) == QLatin1String("\t")) {
                const qsizetype second = text.indexOf(QLatin1Char('\t'), position + 1);
                // The marker is cut only when both tabs lie in this paragraph: for "\t1.\tfoo" the
                // content starts at unit 4, with "foo". Other text is kept whole.
                if (second > position && second < end)
                    contentStart = second + 1;
            }
            // Left in place, these would be added to the list's own indent and push the item too
            // far in.
            blockFormat.clearProperty(QTextFormat::BlockLeftMargin);
            blockFormat.clearProperty(QTextFormat::TextIndent);
            blockFormat.clearProperty(QTextFormat::TabPositions);
            // Set before the block joins its list, since a block format set afterwards would take
            // it out again.
            cursor.setBlockFormat(blockFormat);
            const TextList &inner = paragraphLists.last();
            // The first paragraph with an identity creates the list and later ones join it, even
            // with other paragraphs in between, so the numbering continues. The length of the
            // chain becomes the indent level.
            if (QTextList *list = lists.value(inner.identity)) {
                list->add(cursor.block());
            } else {
                QTextListFormat format;
                format.setStyle(listStyle(inner.markerFormat));
                format.setIndent(int(paragraphLists.size()));
                lists.insert(inner.identity, cursor.createList(format));
            }
        }
        // contentStart only grows from one paragraph to the next, so runs that end at or before it
        // are finished with and firstRun never has to go back.
        while (firstRun < m_runs.size() && starts[firstRun] + m_runs[firstRun].text.size() <= contentStart)
            ++firstRun;
        for (qsizetype i = firstRun; i < m_runs.size() && starts[i] < end; ++i) {
            const qsizetype runStart = starts[i];
            const qsizetype runEnd = runStart + m_runs[i].text.size();
            // Each run is clipped to the paragraph. With runs "ab\nc" and "d", the second
            // paragraph spans units 3 to 5 and takes "c" from the first run and "d" from the
            // second.
            const qsizetype from = std::max(runStart, contentStart);
            const qsizetype to = std::min(runEnd, end);
            if (from < to)
                cursor.insertText(text.mid(from, to - from), m_runs[i].characterFormat);
        }
        // Tested after the paragraph is written, so a final line feed still gives its empty last
        // paragraph: "a\n" makes two blocks.
        if (end >= text.size())
            break;
        position = end + 1;
    }
}
