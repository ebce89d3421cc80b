#pragma once

// Rich text as a value: the text and, for every UTF-16 unit, a character format (font, strike-through,
// colour, link) and a paragraph style, kept as runs of equal attributes. Paragraphs are the stretches
// between line feeds; a paragraph's style is the one of its units. Unlike QTextDocument it is a plain
// value, safe to copy between threads and to keep in script objects: documents are made from it, and read
// into it, only for the length of one conversion.
//
// Paragraph styles are QTextBlockFormats in the rich-text sense: the head indent of the lines after the
// first is the left margin, the first line's head indent is the left margin plus the text indent, the
// paragraph spacing is the bottom margin. A paragraph that belongs to lists carries them, outermost first,
// under kTextListsProperty; its marker is part of its text ("\t•\t" before the item's text), so the text
// reads the same wherever the lists are not understood.

#include <QFont>
#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextFormat>
#include <QVariantList>

#include <functional>

class QTextDocument;

class KesAttributedString {
public:
    struct Run {
        QString text;
        QTextCharFormat characterFormat;
        QTextBlockFormat paragraphStyle;

        bool operator==(const Run &other) const = default;
    };

    /// A list a paragraph belongs to: how its markers look and which list it is.
    struct TextList {
        /// "disc", "circle", "square", "decimal", "lower-alpha", "upper-alpha", "lower-roman",
        /// "upper-roman" or "hyphen".
        QString markerFormat;
        qint64 identity = 0;

        bool operator==(const TextList &other) const = default;
    };

    /// The property of a paragraph style that holds its lists (a QVariantList of maps with "marker" and
    /// "id").
    static constexpr int kTextListsProperty = QTextFormat::UserProperty + 0x4b01;

    KesAttributedString() = default;
    explicit KesAttributedString(const QString &text, const QTextCharFormat &format = {},
                                 const QTextBlockFormat &paragraphStyle = {});

    QString string() const;
    qsizetype length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    const QList<Run> &runs() const { return m_runs; }

    /// The formats of the unit at the index; empty ones outside the text.
    QTextCharFormat characterFormatAt(qsizetype index) const;
    QTextBlockFormat paragraphStyleAt(qsizetype index) const;

    void append(const QString &text, const QTextCharFormat &format,
                const QTextBlockFormat &paragraphStyle = {});
    /// Inserts the text with the character format and an empty paragraph style; an index past the end
    /// appends.
    void insert(qsizetype index, const QString &text, const QTextCharFormat &format);
    /// Calls the block with the character format of every run inside the range (clipped to the text).
    void changeCharacterFormats(qsizetype start, qsizetype length,
                                const std::function<void(QTextCharFormat &format)> &change);
    void setParagraphStyle(qsizetype start, qsizetype length, const QTextBlockFormat &style);

    static QList<TextList> textLists(const QTextBlockFormat &style);
    static void setTextLists(QTextBlockFormat &style, const QList<TextList> &lists);
    /// The marker of a list's item with the ordinal: "•", "◦", "▪", "1.", "a.", "i.", "-".
    static QString markerForItem(const QString &markerFormat, int ordinal);
    /// The distance of the first tab stop of a plain paragraph: the indent unit of lists and quotes.
    static qreal defaultTabInterval();
    /// Half an inch: where RTF readers put the tab stops of a paragraph that sets none (\deftab's
    /// default of 720 twips). A QTextOption's own distance is unset (-1) until a layout fills it in.
    static constexpr qreal kDefaultTabIntervalPt = 36;
    /// A font's size in points; a font given in pixels counts its pixels as points.
    static qreal pointSize(const QFont &font);

    /// The text of a document, each block a paragraph; list items get their markers as text.
    static KesAttributedString fromDocument(const QTextDocument &document);
    /// Replaces the document's contents; paragraphs with lists become list items again (their marker
    /// text taken off). Needs a QGuiApplication (fonts).
    void toDocument(QTextDocument &document) const;

    bool operator==(const KesAttributedString &other) const = default;

private:
    /// Makes a run start at the index and returns that run's index (the run count at the end).
    qsizetype splitAt(qsizetype index);
    /// Joins neighbouring runs of equal formats and drops empty ones.
    void normalize();

    QList<Run> m_runs;
    qsizetype m_length = 0;
};
