#pragma once

// Markdown (CommonMark with tables and strike-through, through md4c) read into text with presentation
// intents: the text of every block without separators between blocks, runs of inline intents (emphasis,
// strong emphasis, code, strike-through, links) and runs of block intents, each the innermost block with
// its chain of enclosing blocks. The rich strings' formatting pass turns the intents into fonts, paragraph
// styles, list markers and line breaks.
//
// Text as the blocks give it: a soft line break is a space, a hard one U+2028, a code block keeps its line
// feeds (its last line included), entities are decoded (numeric ones and the common named ones).

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class KesMarkdownParser {
public:
    struct Intent {
        enum class Kind {
            Paragraph,
            Header,
            OrderedList,
            UnorderedList,
            ListItem,
            CodeBlock,
            BlockQuote,
            ThematicBreak,
            HtmlBlock,
            Table,
            TableHeaderRow,
            TableRow,
            TableCell,
        };
        Kind kind = Kind::Paragraph;
        /// Unique within one document.
        int identity = 0;
        /// Header level, 1 to 6.
        int headerLevel = 0;
        /// A list item's number: its list's start plus its index.
        int ordinal = 0;
        /// Lists: how many lists enclose the list (0 for a top-level one); list items: their list's plus 1.
        int indentationLevel = 0;
        std::shared_ptr<const Intent> parent;
    };
    using IntentPtr = std::shared_ptr<const Intent>;

    /// Inline intent bits.
    static constexpr int kEmphasized = 1;
    static constexpr int kStronglyEmphasized = 2;
    static constexpr int kCode = 4;
    static constexpr int kStrikethrough = 32;

    struct InlineRun {
        qsizetype start = 0;
        qsizetype length = 0;
        int intent = 0;
        /// The link target of a link's text; null elsewhere.
        QString link;
    };
    struct BlockRun {
        qsizetype start = 0;
        qsizetype length = 0;
        IntentPtr intent;
    };
    struct Document {
        QString text;
        /// In text order, covering the whole text.
        QList<InlineRun> inlineRuns;
        /// In text order, covering the whole text.
        QList<BlockRun> blockRuns;
    };

    KesMarkdownParser() = delete;

    /// Nothing when md4c gives up (it only does when memory runs out).
    static std::optional<Document> parse(const QByteArray &markdown);
};
