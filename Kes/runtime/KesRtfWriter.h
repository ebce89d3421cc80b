#pragma once

// Writes rich text as an RTF document that KesRtfReader and other programs read back: a font table (fixed
// pitch marked, so monospaced text stays recognisable), a colour table, and per paragraph its indents,
// spacing, alignment and tab stops; per run font, size, bold, italic, underline, strike-through and
// colour. Text outside ASCII is written as \uN escapes, so the document is plain ASCII. List markers are
// part of the text and written as such. Needs a QGuiApplication (fonts).

#include <QByteArray>

class KesAttributedString;

class KesRtfWriter {
public:
    KesRtfWriter() = delete;

    static QByteArray write(const KesAttributedString &text);
};
