/*
 * Turns RTF bytes into the blocks and character formats of a QTextDocument in one forward pass. A
 * stack of group states follows the braces: an opening brace copies the top state, a closing one
 * drops it, and formatting words change the top alone. Text passes two buffers on its way: raw
 * bytes wait until a run of them can be decoded together, and decoded text waits until its format
 * changes or its paragraph ends. Each buffer has to be flushed before the state it depends on
 * changes. Both public readers share this pass, one with a document of its own and one with the
 * caller's.
 */
#include "Kes/runtime/KesRtfReader.h"

#include "Kes/runtime/KesJSWatchdog.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cctype>
#include <cerrno>
#include <iconv.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// One entry of the font table. A charset of -1 means the table gave none, which leaves decoding to
// the document's code page.
struct Font {
    QString name;
    bool fixedPitch = false;
    int charset = -1;
};

// Values stay in twips as read and become points in applyParagraph. As a part of GroupState, they
// fall back to the outer group's values when a group closes.
struct ParagraphState {
    int leftIndent = 0;      // twips
    int firstLineIndent = 0; // twips, relative to the left indent
    int rightIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
    QList<int> tabStops; // twips
};

// A new group starts as a copy of its parent, so skip and unicodeSkip reach nested groups too. The
// defaults apply before any control word: 24 half-points are 12 points, and font -1 means that
// none is chosen yet.
struct GroupState {
    bool bold = false, italic = false, strike = false, underline = false;
    int font = -1;
    int fontSize = 24; // half-points
    int color = 0;     // index into the colour table; 0 is the default colour
    bool skip = false;
    int unicodeSkip = 1;
    ParagraphState paragraph;
};

constexpr double kTwipsPerPoint = 20.0;
// The bottom state counts as well, so 255 open groups get a state of their own and the next one
// shares its parent's.
constexpr std::size_t kMaxGroupDepth = 256;

// Code page of a font character set, for \'hh inside runs of that font.
QString encodingForCharset(int charset)
{
    static const QHash<int, QString> table = {
        {0, QStringLiteral("CP1252")},   {77, QStringLiteral("MACINTOSH")}, {128, QStringLiteral("CP932")},
        {129, QStringLiteral("CP949")},  {134, QStringLiteral("CP936")},    {136, QStringLiteral("CP950")},
        {161, QStringLiteral("CP1253")}, {162, QStringLiteral("CP1254")},   {177, QStringLiteral("CP1255")},
        {178, QStringLiteral("CP1256")}, {186, QStringLiteral("CP1257")},   {204, QStringLiteral("CP1251")},
        {222, QStringLiteral("CP874")},  {238, QStringLiteral("CP1250")},
    };
    // An unknown character set gives an empty string, which flushBytes takes as a sign to keep the
    // document's code page.
    return table.value(charset);
}

// Used only where the font table gives no \fprq. A part of the name is enough, in any letter case:
// "DejaVu Sans Mono" matches through "mono".
bool nameLooksFixedPitch(const QString &name)
{
    static const QStringList fixed = {QStringLiteral("courier"),  QStringLiteral("mono"),
                                      QStringLiteral("menlo"),    QStringLiteral("monaco"),
                                      QStringLiteral("consolas"), QStringLiteral("typewriter"),
                                      QStringLiteral("fixed")};
    const QString lower = name.toLower();
    for (const QString &word : fixed)
        if (lower.contains(word))
            return true;
    return false;
}

// Destinations whose contents must not show up as text. Meeting one of these words sets skip on
// the current group, and the groups inside it inherit that until the closing brace.
const QSet<QByteArray> kSkippedDestinations = {"stylesheet",
                                               "info",
                                               "pict",
                                               "listtable",
                                               "listoverridetable",
                                               "generator",
                                               "header",
                                               "footer",
                                               "object",
                                               "themedata",
                                               "latentstyles",
                                               "rsidtbl",
                                               "xmlnstbl",
                                               "mmathPr",
                                               "datastore",
                                               "filetbl",
                                               "revtbl",
                                               "headerl",
                                               "headerr",
                                               "footerl",
                                               "footerr",
                                               "footnote",
                                               "fldinst",
                                               "expandedcolortbl",
                                               "operator",
                                               "author",
                                               "title",
                                               "company",
                                               "falt",
                                               "panose"};

// Bytes read between two questions to the watchdog.
constexpr qsizetype kCheckStrideBytes = 1 << 14;

// Good for a single run: position, tables and flags are not set back afterwards.
class Parser {
public:
    Parser(const QByteArray &data, QTextDocument &document) : m_data(data), m_document(document)
    {
        m_document.clear();
        // Reading records no undo steps: one per inserted run would cost far more than the text.
        m_document.setUndoRedoEnabled(false);
        // Made after clear(), so that it stands in the one empty block of the emptied document.
        m_cursor = QTextCursor(&m_document);
    }

    // Walks the bytes once and sends each to a brace, a control word, one of the tables or the
    // text. A false result means that the data does not begin as RTF or that the watchdog ended
    // the work.
    bool run()
    {
        if (!m_data.startsWith("{\\rtf"))
            return false;
        // The bottom state stands outside the document's own group, so stack.back() is valid
        // before the first brace and after surplus closing ones.
        std::vector<GroupState> stack{GroupState{}};
        qsizetype nextCheck = kCheckStrideBytes;
        while (m_pos < m_data.size()) {
            // The text goes in character by character: a long document asks the watchdog on the way.
            if (m_pos >= nextCheck) {
                // A control word can move the position by several bytes, hence the next mark is
                // counted from here and compared with >=. Input of up to 16384 bytes never asks.
                nextCheck = m_pos + kCheckStrideBytes;
                // Paragraphs already inserted stay in the document, so after false its contents
                // must not be taken for the whole text.
                if (KesJSWatchdog::hasEndedOnThisThread())
                    return false;
            }
            const char c = m_data[m_pos];
            if (c == '{') {
                ++m_pos;
                // Bytes gathered so far belong to the outer group's font and are decoded before
                // the inner group can choose another.
                flushBytes(stack.back());
                // Groups nested deeper than any document needs share their parent's state, so crafted
                // input cannot grow the stack without end.
                if (stack.size() < kMaxGroupDepth)
                    stack.push_back(stack.back());
                else
                    ++m_flattenedGroups;
            } else if (c == '}' && m_flattenedGroups > 0) {
                // A closing brace first pays off the groups that got no state of their own;
                // popping here would take away the state of a group that is still open.
                ++m_pos;
                flushBytes(stack.back());
                --m_flattenedGroups;
            } else if (c == '}') {
                ++m_pos;
                // Decoding needs the ending group's font, so this comes before the pop.
                flushBytes(stack.back());
                // The document's own group ends: its last paragraph keeps the properties set in it.
                if (stack.size() == 2 && !m_documentClosed) {
                    applyParagraph(stack.back().paragraph);
                    m_documentClosed = true;
                }
                // Compared before the pop, while the size still counts the closing group. In
                // {\rtf1{\fonttbl{\f0 Arial;}}} the table has depth 3: the brace after Arial
                // closes at size 4 and leaves the table open, the next one closes at 3 and ends
                // it.
                if (m_inFontTable && int(stack.size()) == m_fontTableDepth)
                    m_inFontTable = false;
                if (m_inColorTable && int(stack.size()) == m_colorTableDepth)
                    m_inColorTable = false;
                if (stack.size() > 1)
                    stack.pop_back();
            } else if (c == '\\') {
                controlWord(stack);
            } else if (c == '\r' || c == '\n') {
                // Line ends in the source only wrap it; paragraphs come from control words. The
                // byte buffer is left alone, so a multi-byte character may continue on the next
                // line.
                ++m_pos;
            } else {
                ++m_pos;
                if (m_inFontTable) {
                    // Skipped groups inside an entry, such as an alternative name, would otherwise
                    // add their text to the font's name.
                    if (!stack.back().skip)
                        fontTableText(c);
                } else if (m_inColorTable) {
                    if (c == ';')
                        finishColor();
                } else if (!stack.back().skip) {
                    // High bytes wait with those of \'hh, because one character may take two of
                    // them: 82 and A0 together are one kana in CP932, but mean nothing apart.
                    if (uchar(c) >= 0x80)
                        m_bytes.append(c);
                    else {
                        // Bytes of a multi-byte character come before the plain character after them.
                        flushBytes(stack.back());
                        emitText(QString(QLatin1Char(c)), stack.back());
                    }
                }
            }
        }
        flushBytes(stack.back());
        // Input that ends with its groups still open has not had its last paragraph formatted by a
        // closing brace.
        if (!m_documentClosed)
            applyParagraph(stack.back().paragraph);
        // Text read after the document's own group has closed may still be waiting here.
        flushPendingText();
        return true;
    }

    // Text must have been put out at least once, or an empty document would count as monospaced.
    bool monospaced() const { return m_runs > 0 && m_allRunsFixed; }

private:
    // Handles one escape, from the backslash to the end of its parameter and delimiter. The order
    // of the tests matters: skipped destinations first, then the two tables, then paragraph words,
    // then character formatting, and last the words that stand for text.
    void controlWord(std::vector<GroupState> &stack)
    {
        GroupState &state = stack.back();
        ++m_pos; // backslash
        if (m_pos >= m_data.size())
            return;
        const char c = m_data[m_pos];
        if (!std::isalpha(uchar(c))) {
            ++m_pos;
            switch (c) {
            case '\\':
            case '{':
            case '}':
                if (!state.skip && !m_inFontTable && !m_inColorTable)
                    emitText(QString(QLatin1Char(c)), state);
                return;
            case '~':
                emitText(QString(QChar(0x00A0)), state);
                return;
            case '_':
                emitText(QString(QChar(0x2011)), state);
                return;
            // The group's contents may be ignored by readers that do not know them. Here the rest
            // of the group is skipped whatever word follows, until the closing brace brings back
            // the parent's state.
            case '*':
                state.skip = true;
                return;
            case '\'': {
                // At the end of the data this may be shorter than two digits; an empty piece fails
                // to convert and adds nothing. The position may then lie past the end, which the
                // loops allow for by testing with <.
                const QByteArray hex = m_data.mid(m_pos, 2);
                m_pos += 2;
                bool ok = false;
                const int value = hex.toInt(&ok, 16);
                // Kept as a byte, not a character: E9 is é in CP1252 but another letter in CP1251,
                // and neighbouring bytes may belong together.
                if (ok && !state.skip && !m_inFontTable)
                    m_bytes.append(char(value));
                return;
            }
            case '\r':
            case '\n':
                // A backslash before a line end means the same as \par.
                if (!state.skip && !m_inFontTable)
                    emitText(QStringLiteral("\n"), state);
                return;
            default:
                return;
            }
        }
        const qsizetype start = m_pos;
        while (m_pos < m_data.size() && std::isalpha(uchar(m_data[m_pos])))
            ++m_pos;
        const QByteArray word = m_data.mid(start, m_pos - start);
        bool hasParam = false;
        int param = 0;
        const qsizetype paramStart = m_pos;
        if (m_pos < m_data.size() && (m_data[m_pos] == '-' || std::isdigit(uchar(m_data[m_pos])))) {
            ++m_pos;
            while (m_pos < m_data.size() && std::isdigit(uchar(m_data[m_pos])))
                ++m_pos;
            // For \li-360 the word is "li" and the parameter -360. A lone minus sign or a number
            // too large for int leaves hasParam false and param 0.
            param = m_data.mid(paramStart, m_pos - paramStart).toInt(&hasParam);
        }
        // One space ends the word and belongs to it; a second one is text.
        if (m_pos < m_data.size() && m_data[m_pos] == ' ')
            ++m_pos;

        if (word != "u" && word != "uc")
            flushBytes(state);
        if (kSkippedDestinations.contains(word)) {
            state.skip = true;
            return;
        }
        if (word == "fonttbl") {
            m_inFontTable = true;
            // Remembers the group that holds the table, so that run() can tell its closing brace
            // from those of the entries.
            m_fontTableDepth = int(stack.size());
            return;
        }
        if (word == "colortbl") {
            m_inColorTable = true;
            m_colorTableDepth = int(stack.size());
            return;
        }
        if (m_inFontTable) {
            fontTableWord(word, hasParam ? param : 0);
            return;
        }
        if (m_inColorTable) {
            if (word == "red")
                m_pendingColor.setRed(std::clamp(param, 0, 255));
            else if (word == "green")
                m_pendingColor.setGreen(std::clamp(param, 0, 255));
            else if (word == "blue")
                m_pendingColor.setBlue(std::clamp(param, 0, 255));
            // Any word marks the entry as given, which tells an explicit black from the empty
            // entry that means the default colour.
            m_pendingColorGiven = true;
            return;
        }
        if (paragraphWord(word, hasParam, param, state.paragraph))
            return;
        if (word == "ansicpg" && hasParam) {
            m_codePage = QStringLiteral("CP%1").arg(param);
        } else if (word == "deff" && hasParam) {
            // Applies at once only where no font is chosen yet; \plain returns to it later.
            m_defaultFont = param;
            if (state.font < 0)
                state.font = param;
        } else if (word == "b") {
            // The switches share one form: \b and \b1 turn the property on, \b0 turns it off.
            state.bold = !hasParam || param != 0;
        } else if (word == "i") {
            state.italic = !hasParam || param != 0;
        } else if (word == "strike") {
            state.strike = !hasParam || param != 0;
        } else if (word == "ul") {
            state.underline = !hasParam || param != 0;
        } else if (word == "ulnone") {
            state.underline = false;
        } else if (word == "cf" && hasParam) {
            state.color = param;
        } else if (word == "plain") {
            state.bold = state.italic = state.strike = state.underline = false;
            state.fontSize = 24;
            state.color = 0;
            state.font = m_defaultFont;
        } else if (word == "f" && hasParam) {
            state.font = param;
        } else if (word == "fs" && hasParam) {
            state.fontSize = param;
        } else if (word == "uc" && hasParam) {
            state.unicodeSkip = std::max(0, param);
        } else if (word == "u" && hasParam) {
            flushBytes(state);
            // The number is a signed 16-bit UTF-16 unit: -3 becomes 65533, U+FFFD. A surrogate
            // pair comes as two words, whose halves meet again in the pending text.
            if (!state.skip)
                emitText(QString(QChar(char16_t(param < 0 ? param + 65536 : param))), state);
            // Needed in skipped groups too, to keep the position right.
            skipFallback(state.unicodeSkip);
        } else if (state.skip) {
            // The words above only change state; those below put out text, which a skipped group
            // must not do.
            return;
        } else if (word == "par" || word == "sect" || word == "page") {
            // Section and page breaks are reduced to paragraph ends.
            emitText(QStringLiteral("\n"), state);
        } else if (word == "line") {
            // A break inside the paragraph; plain text still shows it as a line end.
            emitText(QString(QChar::LineSeparator), state);
        } else if (word == "tab") {
            emitText(QStringLiteral("\t"), state);
        } else if (word == "emdash") {
            emitText(QString(QChar(0x2014)), state);
        } else if (word == "endash") {
            emitText(QString(QChar(0x2013)), state);
        } else if (word == "bullet") {
            emitText(QString(QChar(0x2022)), state);
        }
    }

    // Paragraph properties: they belong to the paragraph that the next \par ends.
    static bool paragraphWord(const QByteArray &word, bool hasParam, int param, ParagraphState &paragraph)
    {
        // Without \pard the next paragraph keeps the properties of the last one, and its tab stops
        // go on adding up.
        if (word == "pard")
            paragraph = ParagraphState{};
        else if (word == "li" && hasParam)
            paragraph.leftIndent = param;
        else if (word == "fi" && hasParam)
            paragraph.firstLineIndent = param;
        else if (word == "ri" && hasParam)
            paragraph.rightIndent = param;
        else if (word == "sb" && hasParam)
            paragraph.spaceBefore = param;
        else if (word == "sa" && hasParam)
            paragraph.spaceAfter = param;
        else if (word == "tx" && hasParam)
            paragraph.tabStops.append(param);
        else if (word == "ql")
            paragraph.alignment = Qt::AlignLeft;
        else if (word == "qc")
            paragraph.alignment = Qt::AlignHCenter;
        else if (word == "qr")
            paragraph.alignment = Qt::AlignRight;
        else if (word == "qj")
            paragraph.alignment = Qt::AlignJustify;
        else
            return false;
        return true;
    }

    // Formats the block the cursor is in, so it runs at the end of a paragraph, before the next
    // block is inserted. The new format replaces the old one whole, so nothing is left over from
    // the paragraph before. With \li720\fi-360 the left margin is 36 points and the indent -18,
    // which starts the first line at 18.
    void applyParagraph(const ParagraphState &paragraph)
    {
        // Waiting text belongs to this block and has to be in it before the cursor moves on.
        flushPendingText();
        QTextBlockFormat format;
        format.setAlignment(paragraph.alignment);
        if (paragraph.leftIndent)
            format.setLeftMargin(paragraph.leftIndent / kTwipsPerPoint);
        if (paragraph.firstLineIndent)
            format.setTextIndent(paragraph.firstLineIndent / kTwipsPerPoint);
        if (paragraph.rightIndent)
            format.setRightMargin(paragraph.rightIndent / kTwipsPerPoint);
        if (paragraph.spaceBefore)
            format.setTopMargin(paragraph.spaceBefore / kTwipsPerPoint);
        if (paragraph.spaceAfter)
            format.setBottomMargin(paragraph.spaceAfter / kTwipsPerPoint);
        if (!paragraph.tabStops.isEmpty()) {
            QList<QTextOption::Tab> tabs;
            for (int stop : paragraph.tabStops)
                tabs.append(QTextOption::Tab(stop / kTwipsPerPoint, QTextOption::LeftTab));
            format.setTabPositions(tabs);
        }
        m_cursor.setBlockFormat(format);
    }

    // Called at each semicolon. For {\colortbl;\red255;} the first call stores an empty entry 0
    // and the second stores pure red as entry 1, the number that \cf1 looks up.
    void finishColor()
    {
        // The first entry is usually empty: "the default colour".
        m_formatCached = false;
        m_colors.append(m_pendingColorGiven ? std::optional<QColor>(m_pendingColor) : std::nullopt);
        m_pendingColor = QColor(0, 0, 0);
        m_pendingColorGiven = false;
    }

    // The characters standing in for a \uN that do not understand it: a count of characters, where a
    // hexadecimal byte counts as one.
    void skipFallback(int count)
    {
        while (count > 0 && m_pos < m_data.size()) {
            const char c = m_data[m_pos];
            if (c == '{' || c == '}')
                return;
            if (c == '\\') {
                if (m_pos + 1 < m_data.size() && m_data[m_pos + 1] == '\'')
                    m_pos += 4;
                else
                    return;
            } else {
                ++m_pos;
            }
            --count;
        }
    }

    void fontTableWord(const QByteArray &word, int param)
    {
        // The cached format may rest on the entry being changed, although the group's state stays
        // the same.
        m_formatCached = false;
        if (word == "f") {
            // A member rather than group state, so entries work with or without braces of their
            // own.
            m_currentFont = param;
            m_fonts[param] = Font{};
        } else if (word == "fprq") {
            m_fonts[m_currentFont].fixedPitch = param == 1;
            // An explicit pitch outranks both \fmodern and the guess from the name, in whichever
            // order they come.
            m_pitchGiven.insert(m_currentFont);
        } else if (word == "fmodern") {
            if (!m_pitchGiven.contains(m_currentFont))
                m_fonts[m_currentFont].fixedPitch = true;
        } else if (word == "fcharset") {
            m_fonts[m_currentFont].charset = param;
        }
    }

    void fontTableText(char c)
    {
        m_formatCached = false;
        Font &font = m_fonts[m_currentFont];
        if (c == ';') {
            font.name = font.name.trimmed();
            if (!m_pitchGiven.contains(m_currentFont) && nameLooksFixedPitch(font.name))
                font.fixedPitch = true;
            return;
        }
        font.name.append(QLatin1Char(c));
    }

    // Decodes the waiting bytes as one piece. The font's character set wins over the document's
    // code page; set 0, no set or one missing from the table keeps the code page.
    void flushBytes(const GroupState &state)
    {
        if (m_bytes.isEmpty())
            return;
        QString encoding = m_codePage;
        const auto font = m_fonts.constFind(state.font);
        if (font != m_fonts.constEnd() && font->charset > 0) {
            const QString charsetEncoding = encodingForCharset(font->charset);
            if (!charsetEncoding.isEmpty())
                encoding = charsetEncoding;
        }
        const QByteArray bytes = m_bytes;
        m_bytes.clear();
        if (!state.skip)
            emitText(KesRtfReader::decodeBytes(bytes, encoding), state);
    }

    // Every piece of text ends up here. It finds the format, keeps count for monospaced() and
    // splits at line ends; callers check skip and the tables beforehand.
    void emitText(const QString &text, const GroupState &state)
    {
        if (text.isEmpty())
            return;
        // Text arrives a character at a time; the format is made again only when the group's changes.
        if (!m_formatCached || !sameCharacterState(state, m_formatState)) {
            m_format = characterFormat(state, &m_formatFixedPitch);
            m_formatState = state;
            m_formatCached = true;
        }
        const QTextCharFormat &format = m_format;
        ++m_runs;
        // Paragraph ends and tabs count as text too, so one of them in a proportional font is
        // enough to clear this.
        if (!m_formatFixedPitch)
            m_allRunsFixed = false;
        if (!text.contains(QLatin1Char('\n'))) {
            appendPendingText(text, format);
            return;
        }
        // Paragraph ends become blocks, so the HTML has paragraphs rather than one line with breaks.
        const QStringList lines = text.split(QLatin1Char('\n'));
        // A lone line end splits into two empty strings: the first adds nothing, then the
        // paragraph is formatted and a new block begins.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                applyParagraph(state.paragraph);
                m_cursor.insertBlock();
            }
            appendPendingText(lines[i], format);
        }
    }

    // Compares just the fields that characterFormat reads; a field added there has to be added
    // here, or text keeps a stale format.
    static bool sameCharacterState(const GroupState &a, const GroupState &b)
    {
        return a.bold == b.bold && a.italic == b.italic && a.strike == b.strike &&
               a.underline == b.underline && a.font == b.font && a.fontSize == b.fontSize &&
               a.color == b.color;
    }

    QTextCharFormat characterFormat(const GroupState &state, bool *fixedPitch) const
    {
        QTextCharFormat format;
        format.setFontWeight(state.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(state.italic);
        format.setFontStrikeOut(state.strike);
        // Half-points: 25 gives 12.5 points, which an integer division would lose.
        format.setFontPointSize(state.fontSize / 2.0);
        if (state.underline)
            format.setFontUnderline(true);
        // Entry 0, an index past the table and an empty entry leave the foreground unset.
        if (state.color > 0 && state.color < m_colors.size() && m_colors[state.color])
            format.setForeground(*m_colors[state.color]);
        const auto font = m_fonts.constFind(state.font);
        const bool hasFont = font != m_fonts.constEnd();
        if (hasFont && !font->name.isEmpty())
            format.setFontFamilies({font->name});
        if (hasFont && font->fixedPitch)
            format.setFontFixedPitch(true);
        *fixedPitch = hasFont && font->fixedPitch;
        return format;
    }

    // Runs of one format go into the document whole, not a character at a time.
    void appendPendingText(const QString &text, const QTextCharFormat &format)
    {
        if (text.isEmpty())
            return;
        // Waiting text is inserted in its old format before text of another one is taken in.
        if (!m_pendingText.isEmpty() && format != m_pendingFormat)
            flushPendingText();
        if (m_pendingText.isEmpty())
            m_pendingFormat = format;
        m_pendingText += text;
    }

    void flushPendingText()
    {
        if (m_pendingText.isEmpty())
            return;
        m_cursor.insertText(m_pendingText, m_pendingFormat);
        m_pendingText.clear();
    }

    const QByteArray m_data;
    qsizetype m_pos = 0;
    QTextDocument &m_document;
    QTextCursor m_cursor;
    QList<std::optional<QColor>> m_colors;
    QColor m_pendingColor{0, 0, 0};
    bool m_pendingColorGiven = false;
    bool m_inColorTable = false;
    bool m_documentClosed = false;
    qsizetype m_flattenedGroups = 0;
    int m_colorTableDepth = 0;
    QHash<int, Font> m_fonts;
    // Fonts whose pitch came from \fprq.
    QSet<int> m_pitchGiven;
    bool m_inFontTable = false;
    int m_fontTableDepth = 0;
    int m_currentFont = 0;
    int m_defaultFont = -1;
    QString m_codePage = QStringLiteral("CP1252");
    // Undecoded bytes, gathered while they follow one another.
    QByteArray m_bytes;
    // Decoded text not yet in the document, all of it in m_pendingFormat.
    QString m_pendingText;
    QTextCharFormat m_pendingFormat;
    QTextCharFormat m_format;
    GroupState m_formatState;
    bool m_formatFixedPitch = false;
    bool m_formatCached = false;
    int m_runs = 0;
    bool m_allRunsFixed = true;
};

} // namespace

QString KesRtfReader::decodeBytes(const QByteArray &bytes, const QString &encoding)
{
    iconv_t converter = iconv_open("UTF-8", encoding.toLatin1().constData());
    if (converter == iconv_t(-1))
        return QString::fromLatin1(bytes);
    QByteArray input = bytes;
    // Room for four UTF-8 bytes for each input byte; the loop starts again at the front after each
    // bad byte.
    QByteArray output(bytes.size() * 4 + 4, '\0');
    char *in = input.data();
    size_t inLeft = size_t(input.size());
    char *out = output.data();
    size_t outLeft = size_t(output.size());
    QString text;
    while (inLeft > 0) {
        // On failure the input pointer stands at the bad byte, so what was converted before it is
        // kept. The bytes 'a', one invalid, 'b' give "a", U+FFFD, "b". A character cut off at the
        // end is replaced byte by byte.
        if (iconv(converter, &in, &inLeft, &out, &outLeft) == size_t(-1)) {
            if (errno == EILSEQ || errno == EINVAL) {
                // An undecodable byte becomes the replacement character; the rest goes on.
                text += QString::fromUtf8(output.constData(), out - output.constData()) + QChar(0xFFFD);
                out = output.data();
                outLeft = size_t(output.size());
                ++in;
                --inLeft;
                continue;
            }
            // Other errors end the conversion with the text gained so far.
            break;
        }
    }
    text += QString::fromUtf8(output.constData(), out - output.constData());
    iconv_close(converter);
    return text;
}

KesRtfReader::Result KesRtfReader::read(const QByteArray &rtf)
{
    Result result;
    QTextDocument document;
    Parser parser(rtf, document);
    // Text and HTML stay empty on failure, even if part of the document was read.
    if (!parser.run())
        return result;
    result.ok = true;
    result.plainText = document.toPlainText();
    result.html = document.toHtml();
    result.monospaced = parser.monospaced();
    return result;
}

// The caller's document is emptied first in every case, and its undo recording stays off
// afterwards.
bool KesRtfReader::readDocument(const QByteArray &rtf, QTextDocument &document)
{
    return Parser(rtf, document).run();
}
