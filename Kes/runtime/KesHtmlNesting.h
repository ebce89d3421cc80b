#pragma once

// How deeply the elements of an HTML text nest, read in one pass before the text is given to
// QTextDocument. Qt's reader walks from each element to the root, so markup nested without end costs the
// square of its length and cannot be interrupted once it runs; the rich text of a script refuses such
// markup instead. The pass follows the rules that keep ordinary markup shallow: void elements and
// self-closed tags open nothing, an end tag closes the elements opened after its own, a new paragraph,
// list item, cell or row closes the open one of its kind, and comments and the text of script, style,
// textarea and title hold no elements.
//
//   const KesHtmlNesting::Shape shape = KesHtmlNesting::scan(html);
//   if (shape.ended) ... the watchdog stopped the script ...
//   else if (!shape.isAcceptable()) ... refuse ...

#include <QStringView>

class KesHtmlNesting {
public:
    /// Deeper markup is refused.
    static constexpr int kMaxDepth = 512;
    /// What Qt's reader walks: the sum over all elements of their depth, and over the items of each list
    /// of their place in it. Past it, the markup is refused.
    static constexpr qint64 kMaxDepthSum = qint64(1) << 25;

    struct Shape {
        int maxDepth = 0;
        qint64 elements = 0;
        qint64 depthSum = 0;
        /// The watchdog ended the script during the pass; the other fields are partial.
        bool ended = false;
        bool isAcceptable() const { return !ended && maxDepth <= kMaxDepth && depthSum <= kMaxDepthSum; }
    };

    KesHtmlNesting() = delete;

    /// Reads the markup, asking the watchdog between stretches of it; stops early once it is refused.
    static Shape scan(QStringView html);
};
