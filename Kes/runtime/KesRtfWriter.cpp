/*
 * Writes an attributed string as one RTF group: header, font table, colour table if there are
 * colours, then the body. The tables are filled from the runs when the writer is made, and the
 * body refers to their entries by number. The body is built before the header is put together, so
 * a number handed out on the way would still find its entry. Paragraph and character properties
 * are spelled out in words that KesRtfReader reads back.
 */
#include "Kes/runtime/KesRtfWriter.h"

#include "Kes/runtime/KesAttributedString.h"

#include <QColor>
#include <QFontInfo>
#include <QHash>
#include <QList>
#include <QTextOption>

#include <optional>

namespace {

constexpr double kTwipsPerPoint = 20.0;
// Stands in where a font gives no positive point size.
constexpr double kDefaultPointSize = 12.0;

struct FontEntry {
    QString family;
    bool fixedPitch = false;
};

// The family asked for is preferred; only a font that names none gets the one the system resolves
// it to.
QString familyOf(const QFont &font)
{
    const QString family = font.family();
    return family.isEmpty() ? QFontInfo(font).family() : family;
}

// Either the request or the font found on this system is enough, so the answer can depend on the
// installed fonts.
bool isFixedPitch(const QFont &font)
{
    return font.fixedPitch() || QFontInfo(font).fixedPitch();
}

// No colour means entry 0, the reader's default. A brush without a style counts as none, although
// it still has a colour value.
std::optional<QColor> foregroundOf(const QTextCharFormat &format)
{
    if (!format.hasProperty(QTextFormat::ForegroundBrush))
        return std::nullopt;
    const QBrush brush = format.foreground();
    if (brush.style() == Qt::NoBrush)
        return std::nullopt;
    return brush.color();
}

// Rounded to the nearest twentieth of a point: 36 points give 720.
QByteArray twips(qreal points)
{
    return QByteArray::number(qRound(points * kTwipsPerPoint));
}

// A font family in the table: its own braces, backslashes and the terminating semicolon are escaped away.
QByteArray tableText(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // These characters are dropped, not escaped: a semicolon would end the entry, a brace
        // would unbalance the group.
        if (unit == u'\\' || unit == u'{' || unit == u'}' || unit == u';')
            continue;
        if (unit >= 0x20 && unit < 0x80)
            out += char(unit);
        else if (unit >= 0x80)
            out += "\\u" + QByteArray::number(qint16(unit)) + '?';
    }
    return out;
}

// Keeps a reference to the text, which has to outlive it.
class Writer {
public:
    explicit Writer(const KesAttributedString &text) : m_text(text)
    {
        for (const KesAttributedString::Run &run : text.runs()) {
            fontIndex(run.characterFormat.font());
            if (const std::optional<QColor> color = foregroundOf(run.characterFormat))
                colorIndex(*color);
        }
    }

    QByteArray write()
    {
        QByteArray body;
        bool paragraphStart = true;
        for (const KesAttributedString::Run &run : m_text.runs()) {
            bool runStart = true;
            for (const QChar c : run.text) {
                // The run holding a paragraph's first character decides the paragraph's style. The
                // character properties are then written again, even in the middle of a run. An
                // empty paragraph gets both too, since this comes before the test for its line
                // end.
                if (paragraphStart) {
                    body += paragraphProperties(run.paragraphStyle);
                    paragraphStart = false;
                    runStart = true;
                }
                if (runStart) {
                    body += characterProperties(run.characterFormat);
                    runStart = false;
                }
                const char16_t unit = c.unicode();
                if (unit == u'\n' || unit == 0x2029) {
                    // The line end closes the control word and is not text to a reader.
                    body += "\\par\n";
                    paragraphStart = true;
                } else {
                    body += escaped(unit);
                }
            }
        }
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
        for (qsizetype i = 0; i < m_fonts.size(); ++i) {
            // The pitch is written out so that KesRtfReader need not guess it from the name. The
            // space ends \fcharset0 and is not part of the name.
            out += "{\\f" + QByteArray::number(i) +
                   (m_fonts[i].fixedPitch ? "\\fmodern\\fprq1" : "\\fnil\\fprq2") + "\\fcharset0 " +
                   tableText(m_fonts[i].family) + ";}";
        }
        out += "}\n";
        if (!m_colors.isEmpty()) {
            // The semicolon right after the word makes the empty entry 0, so the first real colour
            // is number 1.
            out += "{\\colortbl;";
            for (const QColor &color : m_colors)
                out += "\\red" + QByteArray::number(color.red()) + "\\green" +
                       QByteArray::number(color.green()) + "\\blue" + QByteArray::number(color.blue()) + ';';
            out += "}\n";
        }
        out += body;
        out += "}";
        return out;
    }

private:
    int fontIndex(const QFont &font)
    {
        const FontEntry entry{familyOf(font), isFixedPitch(font)};
        // The pitch is part of the key: one family used both as fixed and as proportional gets two
        // entries.
        const QString key =
            entry.family + (entry.fixedPitch ? QStringLiteral("\x01") : QStringLiteral("\x02"));
        const auto found = m_fontIndexes.constFind(key);
        if (found != m_fontIndexes.constEnd())
            return found.value();
        m_fonts.append(entry);
        m_fontIndexes.insert(key, int(m_fonts.size() - 1));
        return int(m_fonts.size() - 1);
    }

    int colorIndex(const QColor &color)
    {
        // rgb() leaves out transparency, so colours that differ only in that share an entry.
        const QRgb rgb = color.rgb();
        const auto found = m_colorIndexes.constFind(rgb);
        if (found != m_colorIndexes.constEnd())
            return found.value();
        m_colors.append(color);
        // Entry 0 of the table is the default colour.
        m_colorIndexes.insert(rgb, int(m_colors.size()));
        return int(m_colors.size());
    }

    // \pard clears what the paragraph before has set, so just the values that differ from the
    // defaults follow. Left alignment needs no word.
    QByteArray paragraphProperties(const QTextBlockFormat &style)
    {
        QByteArray out = "\\pard";
        const Qt::Alignment alignment = style.alignment() & Qt::AlignHorizontal_Mask;
        if (alignment & Qt::AlignHCenter)
            out += "\\qc";
        else if (alignment & Qt::AlignRight)
            out += "\\qr";
        else if (alignment & Qt::AlignJustify)
            out += "\\qj";
        for (const QTextOption::Tab &tab : style.tabPositions())
            out += "\\tx" + twips(tab.position);
        if (style.leftMargin() != 0)
            out += "\\li" + twips(style.leftMargin());
        if (style.textIndent() != 0)
            out += "\\fi" + twips(style.textIndent());
        if (style.rightMargin() != 0)
            out += "\\ri" + twips(style.rightMargin());
        if (style.topMargin() != 0)
            out += "\\sb" + twips(style.topMargin());
        if (style.bottomMargin() != 0)
            out += "\\sa" + twips(style.bottomMargin());
        return out + ' ';
    }

    QByteArray characterProperties(const QTextCharFormat &format)
    {
        const QFont font = format.font();
        const qreal size = KesAttributedString::pointSize(font);
        QByteArray out = "\\f" + QByteArray::number(fontIndex(font));
        // \fs counts half-points: 12.5 points give 25, and a missing size gives 24.
        out += "\\fs" + QByteArray::number(qRound((size > 0 ? size : kDefaultPointSize) * 2));
        // The body has no inner groups, so a property lasts until it is changed; each is therefore
        // written as on or off.
        out += font.bold() ? "\\b" : "\\b0";
        out += font.italic() ? "\\i" : "\\i0";
        out += format.fontUnderline() ? "\\ul" : "\\ul0";
        out += format.fontStrikeOut() ? "\\strike" : "\\strike0";
        const std::optional<QColor> color = foregroundOf(format);
        out += "\\cf" + QByteArray::number(color ? colorIndex(*color) : 0);
        // Without the space, text beginning with a digit would run into the colour number: \cf0
        // and "1" would read as \cf01.
        return out + ' ';
    }

    // The space after \tab and \line ends the word and is not text. A carriage return gives
    // nothing, so a CR LF pair makes one paragraph end; other control characters are dropped too.
    static QByteArray escaped(char16_t unit)
    {
        switch (unit) {
        case u'\\':
            return "\\\\";
        case u'{':
            return "\\{";
        case u'}':
            return "\\}";
        case u'\t':
            return "\\tab ";
        case 0x2028:
            return "\\line ";
        case u'\r':
            return {};
        default:
            break;
        }
        if (unit < 0x20)
            return {};
        if (unit < 0x80)
            return QByteArray(1, char(unit));
        // Signed 16-bit, one escape per UTF-16 unit (a surrogate pair is two); "?" for readers without it.
        return "\\u" + QByteArray::number(qint16(unit)) + '?';
    }

    const KesAttributedString &m_text;
    QList<FontEntry> m_fonts;
    QHash<QString, int> m_fontIndexes;
    QList<QColor> m_colors;
    QHash<QRgb, int> m_colorIndexes;
};

} // namespace

QByteArray KesRtfWriter::write(const KesAttributedString &text)
{
    return Writer(text).write();
}
