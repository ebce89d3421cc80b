#pragma once

// Reads the common subset of RTF that applications put on the clipboard: the font table with each font's
// pitch, the colour table, bold, italic, underline, strike-through, colour, font and size changes,
// paragraphs with their indents, spacing, alignment and tab stops, line breaks, tabs, Unicode characters
// (\uN with its fallback skipped) and hexadecimal bytes (\'hh, decoded by the document's code page or the
// font's character set). Pictures, style sheets, list tables and other destinations are skipped. Enough
// to tell monospaced text, to carry styled text into HTML and to read back what KesRtfWriter writes.
// Used by the selection analysis and by the script runtime's rich strings.

#include <QString>
#include <QByteArray>

class QTextDocument;

class KesRtfReader {
public:
    struct Result {
        /// Nothing when the data is not RTF.
        bool ok = false;
        QString plainText;
        QString html;
        /// Not empty, and every run of text is set in a fixed-pitch font.
        bool monospaced = false;
    };

    KesRtfReader() = delete;
    static Result read(const QByteArray &rtf);
    /// Replaces the document's contents with the RTF's; false (the document emptied) when it is not RTF.
    /// Sizes are point sizes; indents and spacing are points.
    static bool readDocument(const QByteArray &rtf, QTextDocument &document);
    /// The text of the bytes in the Windows code page (1252 and the like) or other iconv encoding name;
    /// Latin-1 when the encoding is unknown.
    static QString decodeBytes(const QByteArray &bytes, const QString &encoding);
};
