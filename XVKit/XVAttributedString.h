#pragma once

// Styled text as a list of runs, each a stretch of text with one character format (colour, font and the
// like). Adjacent runs of equal format are merged on append, so the run list is the shortest one that
// describes the text.

#include <QList>
#include <QString>
#include <QTextCharFormat>

class XVAttributedString {
public:
    struct Run {
        QString text;
        QTextCharFormat format;

        bool operator==(const Run &other) const = default;
    };

    XVAttributedString() = default;
    XVAttributedString(const QString &text, const QTextCharFormat &format);

    /// The whole text, without formats.
    QString string() const;
    const QList<Run> &runs() const { return m_runs; }
    /// Length in UTF-16 units.
    qsizetype length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }

    /// Appends the text with the format; empty text adds nothing.
    void append(const QString &text, const QTextCharFormat &format);
    void append(const XVAttributedString &other);

    /// The format of the unit at the index; an empty format outside the text.
    QTextCharFormat formatAt(qsizetype index) const;

    bool operator==(const XVAttributedString &other) const = default;

private:
    QList<Run> m_runs;
    qsizetype m_length = 0;
};
