#pragma once

// Reads what is selected in one accessibility element with as few messages as the element allows: the
// selected range once, then the text and later the bounds for that same range. Containers such as a
// browser's document hold one object replacement character (U+FFFC) per child in their own text; a
// selection made only of those is no text, so the reader goes down into the children the characters
// stand for and reads their selections instead (a bounded walk), keeping where each piece was found for
// the bounds. A replacement character among real text (a link inside a paragraph) becomes the text
// selected in its child.

#include "XVKit/XVUIElement.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class KesSelectionReader {
public:
    static constexpr QChar kObjectReplacement = QChar(0xFFFC);
    /// How deep the walk into children goes, and how many elements it reads at most.
    static constexpr int kMaxDepth = 6;
    static constexpr int kMaxElements = 200;

    /// Where part of the selection was read: the element and its selected range ("AXSelectedTextRange").
    struct Piece {
        XVUIElementRef element;
        QVariant range;
    };
    struct Selection {
        /// The selected text; none when the element has no text selection at all.
        std::optional<QString> text;
        /// Where the text came from, for its bounds; empty when it was empty.
        QList<Piece> pieces;
    };

    KesSelectionReader() = delete;

    /// The element's selection, replacement characters resolved as above.
    static Selection readSelection(const XVUIElementRef &element);
    /// Whether the text holds nothing but replacement characters and white space (and at least one
    /// replacement character).
    static bool isOnlyObjectReplacements(const QString &text);
};
