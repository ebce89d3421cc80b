/*
 * Feeds Markdown through md4c and collects its callbacks into one text with two lists of runs over
 * it. A builder keeps a stack of open blocks, a stack of open spans and one item counter per open
 * list. Each piece of text is appended under the innermost block and span, either lengthening the
 * last run or starting a new one. Block and span callbacks have to arrive properly nested, since
 * leaving one pops whatever is on top. While parsing, the watchdog is asked now and then whether
 * the calling script has ended, which abandons the document.
 */
#include "Kes/runtime/KesMarkdownParser.h"

#include "Kes/runtime/KesJSWatchdog.h"

#include <QHash>

#include <md4c.h>

#include <vector>

namespace {

// Blocks read between two questions to the watchdog.
constexpr unsigned kCheckStrideBlocks = 1024;

using Intent = KesMarkdownParser::Intent;
using Kind = Intent::Kind;

// The named entities text is likely to hold; anything else stays as written.
QString decodeEntity(const QString &entity)
{
    static const QHash<QString, QString> named = {
        {QStringLiteral("&amp;"), QStringLiteral("&")},
        {QStringLiteral("&lt;"), QStringLiteral("<")},
        {QStringLiteral("&gt;"), QStringLiteral(">")},
        {QStringLiteral("&quot;"), QStringLiteral("\"")},
        {QStringLiteral("&apos;"), QStringLiteral("'")},
        {QStringLiteral("&nbsp;"), QStringLiteral("\u00a0")},
        {QStringLiteral("&copy;"), QStringLiteral("\u00a9")},
        {QStringLiteral("&reg;"), QStringLiteral("\u00ae")},
        {QStringLiteral("&trade;"), QStringLiteral("\u2122")},
        {QStringLiteral("&hellip;"), QStringLiteral("\u2026")},
        {QStringLiteral("&mdash;"), QStringLiteral("\u2014")},
        {QStringLiteral("&ndash;"), QStringLiteral("\u2013")},
        {QStringLiteral("&laquo;"), QStringLiteral("\u00ab")},
        {QStringLiteral("&raquo;"), QStringLiteral("\u00bb")},
        {QStringLiteral("&euro;"), QStringLiteral("\u20ac")},
        {QStringLiteral("&deg;"), QStringLiteral("\u00b0")},
        {QStringLiteral("&times;"), QStringLiteral("\u00d7")},
        {QStringLiteral("&bull;"), QStringLiteral("\u2022")},
    };
    if (entity.startsWith(QLatin1String("&#")) && entity.endsWith(QLatin1Char(';'))) {
        const bool hex =
            entity.size() > 3 && (entity[2] == QLatin1Char('x') || entity[2] == QLatin1Char('X'));
        bool ok = false;
        // Cuts off the prefix and the semicolon: "&#65;" leaves "65", read as decimal, and
        // "&#x41;" leaves "41", read as hex; both give "A". "&#;" leaves nothing, fails to convert
        // and becomes the replacement character.
        const uint code = entity.mid(hex ? 3 : 2, entity.size() - (hex ? 4 : 3)).toUInt(&ok, hex ? 16 : 10);
        // CommonMark: invalid code points and NUL become the replacement character.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString(QChar::ReplacementCharacter);
        const char32_t point = code;
        // A code point above U+FFFF becomes two UTF-16 units, which is why run lengths are taken
        // from the decoded piece and not from the source.
        return QString::fromUcs4(&point, 1);
    }
    // An unknown name comes back whole, with its ampersand and semicolon. The lookup is
    // case-sensitive.
    return named.value(entity, entity);
}

class Builder {
public:
    // After each callback both run lists cover the text without gaps, so the text may change only
    // together with them, as append and chopLastUnit do.
    KesMarkdownParser::Document document;

    int enterBlock(MD_BLOCKTYPE type, void *detail)
    {
        // The document itself gets no intent, so a top-level block has a null parent.
        if (type == MD_BLOCK_DOC)
            return 0;
        auto intent = std::make_shared<Intent>();
        // Table head and body use up a number without being kept, so identities are unique but may
        // have gaps.
        intent->identity = ++m_identities;
        intent->parent = m_stack.empty() ? nullptr : m_stack.back();
        switch (type) {
        case MD_BLOCK_QUOTE:
            intent->kind = Kind::BlockQuote;
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            intent->kind = type == MD_BLOCK_UL ? Kind::UnorderedList : Kind::OrderedList;
            // Counted before the list is pushed, so the list does not count itself: 0 at top
            // level, 1 for a list inside one other.
            intent->indentationLevel = enclosingLists();
            // Bullet lists get a counter too, so that leaving any list pops exactly its own. In a
            // list starting at 3, items take 3 and 4; a nested list counts on its own entry, and
            // the outer list then goes on with 5.
            m_nextOrdinal.push_back(
                type == MD_BLOCK_OL ? int(static_cast<MD_BLOCK_OL_DETAIL *>(detail)->start) : 1);
            break;
        case MD_BLOCK_LI:
            intent->kind = Kind::ListItem;
            if (intent->parent) {
                intent->indentationLevel = intent->parent->indentationLevel + 1;
                intent->ordinal = m_nextOrdinal.empty() ? 1 : m_nextOrdinal.back()++;
            }
            break;
        case MD_BLOCK_HR:
            intent->kind = Kind::ThematicBreak;
            break;
        case MD_BLOCK_H:
            intent->kind = Kind::Header;
            intent->headerLevel = int(static_cast<MD_BLOCK_H_DETAIL *>(detail)->level);
            break;
        case MD_BLOCK_CODE:
            intent->kind = Kind::CodeBlock;
            break;
        case MD_BLOCK_HTML:
            intent->kind = Kind::HtmlBlock;
            break;
        case MD_BLOCK_TABLE:
            intent->kind = Kind::Table;
            break;
        case MD_BLOCK_THEAD:
            // Head and body only set the flag that tells the kinds of row apart. They are not
            // pushed, so a row's parent is the table itself.
            m_inTableHead = true;
            return 0;
        case MD_BLOCK_TBODY:
            m_inTableHead = false;
            return 0;
        case MD_BLOCK_TR:
            intent->kind = m_inTableHead ? Kind::TableHeaderRow : Kind::TableRow;
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            intent->kind = Kind::TableCell;
            break;
        case MD_BLOCK_P:
        default:
            intent->kind = Kind::Paragraph;
            break;
        }
        // The intent is complete by now; child blocks and runs share this object, so later changes
        // would show in all of them.
        m_stack.push_back(std::move(intent));
        return 0;
    }

    int leaveBlock(MD_BLOCKTYPE type)
    {
        // Has to skip the same types that enterBlock leaves off the stack, otherwise an enclosing
        // block would be popped too early.
        if (type == MD_BLOCK_DOC || type == MD_BLOCK_THEAD || type == MD_BLOCK_TBODY || m_stack.empty())
            return 0;
        if (type == MD_BLOCK_UL || type == MD_BLOCK_OL) {
            if (!m_nextOrdinal.empty())
                m_nextOrdinal.pop_back();
        }
        // Raw HTML lines end in line feeds; the block's own separator comes later, as for a paragraph.
        if (type == MD_BLOCK_HTML && document.text.endsWith(QLatin1Char('\n')) &&
            !document.blockRuns.isEmpty() && document.blockRuns.last().intent == m_stack.back())
            chopLastUnit();
        m_stack.pop_back();
        return 0;
    }

    int enterSpan(MD_SPANTYPE type, void *detail)
    {
        // A span starts from the state of the one around it, so the top entry alone describes the
        // text: emphasis (1) inside strong (2) gives 3, and emphasis inside a link keeps its
        // target.
        int bits = m_inline.empty() ? 0 : m_inline.back().bits;
        QString link = m_inline.empty() ? QString() : m_inline.back().link;
        switch (type) {
        case MD_SPAN_EM:
            bits |= KesMarkdownParser::kEmphasized;
            break;
        case MD_SPAN_STRONG:
            bits |= KesMarkdownParser::kStronglyEmphasized;
            break;
        case MD_SPAN_CODE:
            bits |= KesMarkdownParser::kCode;
            break;
        case MD_SPAN_DEL:
            bits |= KesMarkdownParser::kStrikethrough;
            break;
        case MD_SPAN_A: {
            const MD_ATTRIBUTE &href = static_cast<MD_SPAN_A_DETAIL *>(detail)->href;
            link = QString::fromUtf8(href.text, qsizetype(href.size));
            break;
        }
        // Other spans, such as images, push an unchanged copy, so that leaveSpan can pop one entry
        // without knowing the type.
        default:
            break;
        }
        m_inline.push_back({bits, link});
        return 0;
    }

    int leaveSpan()
    {
        if (!m_inline.empty())
            m_inline.pop_back();
        return 0;
    }

    int text(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size)
    {
        // The text comes with a length and need not end in NUL, so the size has to be passed on.
        const QString piece = QString::fromUtf8(text, qsizetype(size));
        switch (type) {
        case MD_TEXT_NULLCHAR:
            append(QString(QChar::ReplacementCharacter));
            break;
        case MD_TEXT_BR:
            append(QString(QChar::LineSeparator));
            break;
        case MD_TEXT_SOFTBR:
            append(QStringLiteral(" "));
            break;
        case MD_TEXT_ENTITY:
            append(decodeEntity(piece));
            break;
        default:
            append(piece);
            break;
        }
        return 0;
    }

private:
    struct InlineState {
        int bits = 0;
        QString link;
    };

    int enclosingLists() const
    {
        int lists = 0;
        for (const auto &intent : m_stack) {
            if (intent->kind == Kind::OrderedList || intent->kind == Kind::UnorderedList)
                ++lists;
        }
        return lists;
    }

    void append(const QString &piece)
    {
        // Text outside a block has no intent to belong to and is dropped; an empty piece would
        // leave a run of length 0.
        if (piece.isEmpty() || m_stack.empty())
            return;
        const qsizetype start = document.text.size();
        document.text += piece;
        const KesMarkdownParser::IntentPtr block = m_stack.back();
        // Compares intent objects, not kinds: two paragraphs in a row get two runs. A block whose
        // text resumes after a nested block also gets a second run with the same intent.
        if (!document.blockRuns.isEmpty() && document.blockRuns.last().intent == block)
            document.blockRuns.last().length += piece.size();
        else
            document.blockRuns.append({start, piece.size(), block});
        const InlineState state = m_inline.empty() ? InlineState{} : m_inline.back();
        // Inline runs ignore block borders: plain paragraphs "ab" and "cd" give one inline run of
        // length 4 but two block runs of 2.
        if (!document.inlineRuns.isEmpty() && document.inlineRuns.last().intent == state.bits &&
            document.inlineRuns.last().link == state.link)
            document.inlineRuns.last().length += piece.size();
        else
            document.inlineRuns.append({start, piece.size(), state.bits, state.link});
    }

    // Needs text that is not empty. The last run of each list ends where the text ends, so
    // shortening both by one keeps them in step; a run that held just the line feed is removed.
    void chopLastUnit()
    {
        document.text.chop(1);
        if (--document.blockRuns.last().length == 0)
            document.blockRuns.removeLast();
        if (--document.inlineRuns.last().length == 0)
            document.inlineRuns.removeLast();
    }

    std::vector<std::shared_ptr<Intent>> m_stack;
    std::vector<InlineState> m_inline;
    std::vector<int> m_nextOrdinal;
    bool m_inTableHead = false;
    int m_identities = 0;
};

} // namespace

std::optional<KesMarkdownParser::Document> KesMarkdownParser::parse(const QByteArray &markdown)
{
    Builder builder;
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH;
    // The lambdas capture nothing, as md4c takes plain function pointers; the builder travels in
    // the user pointer. The block count carries over between parses on a thread, so many short
    // documents reach the watchdog's question as well as one long one.
    parser.enter_block = [](MD_BLOCKTYPE type, void *detail, void *user) {
        // A script's long document stops with the script: a non-zero answer ends the parse.
        static thread_local unsigned blocks = 0;
        if (++blocks % kCheckStrideBlocks == 0 && KesJSWatchdog::hasEndedOnThisThread())
            return -1;
        return static_cast<Builder *>(user)->enterBlock(type, detail);
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void *, void *user) {
        return static_cast<Builder *>(user)->leaveBlock(type);
    };
    parser.enter_span = [](MD_SPANTYPE type, void *detail, void *user) {
        return static_cast<Builder *>(user)->enterSpan(type, detail);
    };
    parser.leave_span = [](MD_SPANTYPE, void *, void *user) {
        return static_cast<Builder *>(user)->leaveSpan();
    };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *user) {
        return static_cast<Builder *>(user)->text(type, text, size);
    };
    // Also non-zero when enter_block answered -1 for an ended script; the half-built document is
    // then discarded, not returned.
    if (md_parse(markdown.constData(), MD_SIZE(markdown.size()), &parser, &builder) != 0)
        return std::nullopt;
    return std::move(builder.document);
}
