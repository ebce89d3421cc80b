#include "Kes/runtime/KesRichString.h"

#include "Kes/runtime/KesHtmlNesting.h"
#include "Kes/runtime/KesJSBuiltinFunctions.h"
#include "Kes/runtime/KesJSWatchdog.h"
#include "Kes/runtime/KesRtfReader.h"
#include "Kes/runtime/KesRtfWriter.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QTextDocument>
#include <QTextOption>

namespace {

using platform::JSCall;
using platform::JSContextPtr;
using platform::JSValue;
using Intent = KesMarkdownParser::Intent;
using Kind = Intent::Kind;

const QString kNoFonts = QStringLiteral("RichString: Rich text needs a graphical session");

// What a conversion holds at once, asked of the memory limit before it starts (the engine sees only its
// own heap): the source's copies (UTF-16, UTF-8 and UTF-16 again), the document and the rich string per
// source character, and Qt's reader per HTML element. The output's per character of text: the document
// it is written from and the text itself. Generous: a refusal must come before the growth, not after.
constexpr qint64 kSourceBytesPerChar = 16;
constexpr qint64 kHtmlBytesPerElement = 2048;
constexpr qint64 kOutputBytesPerChar = 24;
// Paragraphs or runs formatted between two questions to the watchdog.
constexpr qsizetype kCheckStrideBlocks = 1024;

// The watchdog's message as the script's error: the script ends at its next check anyway, and code that
// catches the error sees why.
void throwEnded(const QString &message)
{
    KesThrowJSException(QStringLiteral("%@"), message);
}

// The font attribute alone: strike-through and underline are attributes of their own and stay.
void applyFont(QTextCharFormat &format, const QFont &font)
{
    static const int kept[] = {QTextFormat::FontStrikeOut, QTextFormat::FontUnderline,
                               QTextFormat::TextUnderlineStyle, QTextFormat::FontOverline};
    QVariant saved[std::size(kept)];
    for (std::size_t i = 0; i < std::size(kept); ++i)
        saved[i] = format.property(kept[i]);
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    for (std::size_t i = 0; i < std::size(kept); ++i) {
        if (saved[i].isValid())
            format.setProperty(kept[i], saved[i]);
        else
            format.clearProperty(kept[i]);
    }
}

QFont withSize(QFont font, qreal points)
{
    font.setPointSizeF(points > 0 ? points : KesRichString::kDefaultBaseFontSize);
    return font;
}

QFont monospacedFont(qreal points)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return withSize(font, points);
}

double headingFactor(int level)
{
    switch (level) {
    case 1:
        return KesRichString::kHeading1Factor;
    case 2:
        return KesRichString::kHeading2Factor;
    case 3:
        return KesRichString::kHeading3Factor;
    default:
        return 1;
    }
}

QString markerFormatForList(const Intent &list)
{
    if (list.kind == Kind::OrderedList)
        return QStringLiteral("decimal");
    if (list.kind != Kind::UnorderedList)
        return QStringLiteral("hyphen");
    switch (list.indentationLevel) {
    case 0:
        return QStringLiteral("disc");
    case 1:
        return QStringLiteral("circle");
    default:
        return QStringLiteral("square");
    }
}

bool admitsOutput(const KesRichString &self)
{
    QString refusal;
    if (KesJSWatchdog::admitsAllocation(self.attrString().length() * kOutputBytesPerChar, &refusal))
        return true;
    throwEnded(refusal);
    return false;
}

JSValue fontValue(const JSContextPtr &context, const QFont &font)
{
    return context->wrapperForObject(std::make_shared<QFont>(font), KesRichString::fontClass());
}

} // namespace

KesRichString::KesRichString(KesAttributedString value) : m_value(std::move(value)) {}

bool KesRichString::fontsAvailable()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

QFont KesRichString::defaultBaseFont()
{
    return withSize(QFontDatabase::systemFont(QFontDatabase::GeneralFont), kDefaultBaseFontSize);
}

KesAttributedString KesRichString::addFormattingToString(const KesMarkdownParser::Document &document,
                                                         const QFont &baseFont, bool paragraphSpacing)
{
    const qreal unit = KesAttributedString::defaultTabInterval();
    const qreal baseSize = KesAttributedString::pointSize(baseFont);
    QTextCharFormat baseFormat;
    applyFont(baseFormat, baseFont);

    QTextBlockFormat plain;
    QTextBlockFormat indented;
    indented.setLeftMargin(unit);
    indented.setTextIndent(0);

    // Inline intents: each font replaces the one before, so bold wins over italic and code over both.
    QFont italic = baseFont;
    italic.setItalic(true);
    QFont bold = baseFont;
    bold.setBold(true);
    const QFont code = monospacedFont(baseSize);
    QList<QTextCharFormat> inlineFormats;
    inlineFormats.reserve(document.inlineRuns.size());
    for (const KesMarkdownParser::InlineRun &run : document.inlineRuns) {
        // Each run's format is a copy of its own: many runs grow the process as much as the text.
        if (inlineFormats.size() % kCheckStrideBlocks == kCheckStrideBlocks - 1 &&
            KesJSWatchdog::hasEndedOnThisThread())
            return {};
        QTextCharFormat format = baseFormat;
        if (run.intent & KesMarkdownParser::kEmphasized)
            applyFont(format, italic);
        if (run.intent & KesMarkdownParser::kStronglyEmphasized)
            applyFont(format, bold);
        if (run.intent & KesMarkdownParser::kStrikethrough)
            format.setFontStrikeOut(true);
        if (run.intent & KesMarkdownParser::kCode)
            applyFont(format, code);
        if (!run.link.isNull()) {
            format.setAnchor(true);
            format.setAnchorHref(run.link);
        }
        inlineFormats.append(std::move(format));
    }

    // Whether a block is a list item decides the separators of the block before it.
    const auto isListItem = [](const KesMarkdownParser::BlockRun &run) {
        for (const Intent *intent = run.intent.get(); intent; intent = intent->parent.get()) {
            if (intent->kind == Kind::ListItem && intent->parent)
                return true;
        }
        return false;
    };

    // One pass in text order, each block appended whole: the text is built once, never spliced, so a long
    // document costs its length and not its length squared.
    KesAttributedString result;
    QHash<int, KesAttributedString::TextList> textLists;
    qsizetype inlineIndex = 0;
    const qsizetype blockCount = document.blockRuns.size();
    for (qsizetype r = 0; r < blockCount; ++r) {
        // The text grows paragraph by paragraph, past what any estimate before it can tell.
        if (r % kCheckStrideBlocks == kCheckStrideBlocks - 1 && KesJSWatchdog::hasEndedOnThisThread())
            break;
        const KesMarkdownParser::BlockRun &run = document.blockRuns[r];
        const bool followedByListItem = r + 1 < blockCount && isListItem(document.blockRuns[r + 1]);
        const bool lastRun = r + 1 == blockCount;
        QTextBlockFormat style = plain;
        QList<KesAttributedString::TextList> runLists;
        QList<QFont> blockFonts; // innermost first, each replacing the one before
        QString marker;
        bool inCodeBlock = false;
        bool listItem = false;
        for (const Intent *intent = run.intent.get(); intent; intent = intent->parent.get()) {
            switch (intent->kind) {
            case Kind::Header:
                blockFonts.append(withSize(bold, baseSize * headingFactor(intent->headerLevel)));
                style = plain;
                break;
            case Kind::CodeBlock:
                blockFonts.append(code);
                style = indented;
                inCodeBlock = true;
                break;
            case Kind::BlockQuote:
                style = indented;
                break;
            case Kind::ListItem: {
                const Intent *list = intent->parent.get();
                if (!list)
                    break;
                auto found = textLists.find(list->identity);
                if (found == textLists.end())
                    found = textLists.insert(list->identity, KesAttributedString::TextList{
                                                                 markerFormatForList(*list), list->identity});
                runLists.prepend(found.value());
                if (!listItem) {
                    style = plain;
                    marker = QLatin1Char('\t') +
                             KesAttributedString::markerForItem(found->markerFormat, intent->ordinal) +
                             QLatin1Char('\t');
                    const int level = intent->indentationLevel;
                    style.setTabPositions(
                        {QTextOption::Tab((level - 1) * unit + kMarkerTabFactor * unit, QTextOption::LeftTab),
                         QTextOption::Tab(level * unit, QTextOption::LeftTab)});
                    // The later lines of the item hang at its text; the first starts at the margin.
                    style.setLeftMargin(level * unit);
                    style.setTextIndent(-level * unit);
                }
                KesAttributedString::setTextLists(style, runLists);
                listItem = true;
                break;
            }
            default:
                break;
            }
        }
        QString suffix = inCodeBlock ? QString() : QStringLiteral("\n");
        if (!listItem && !followedByListItem) {
            if (paragraphSpacing)
                style.setBottomMargin(baseSize);
            else if (!lastRun)
                suffix += QLatin1Char('\n');
        }

        result.append(marker, baseFormat, style);
        const qsizetype end = run.start + run.length;
        for (qsizetype at = run.start; at < end;) {
            while (inlineIndex + 1 < document.inlineRuns.size() &&
                   document.inlineRuns[inlineIndex].start + document.inlineRuns[inlineIndex].length <= at)
                ++inlineIndex;
            const KesMarkdownParser::InlineRun &inlineRun = document.inlineRuns.value(inlineIndex);
            const bool inside = inlineIndex < document.inlineRuns.size() && inlineRun.start <= at;
            const qsizetype pieceEnd = inside ? std::min(end, inlineRun.start + inlineRun.length) : end;
            QTextCharFormat format = inside ? inlineFormats[inlineIndex] : baseFormat;
            for (const QFont &font : blockFonts)
                applyFont(format, font);
            result.append(document.text.mid(at, pieceEnd - at), format, style);
            at = pieceEnd;
        }
        result.append(suffix, baseFormat, style);
    }
    return result;
}

std::optional<KesAttributedString> KesRichString::fromMarkdown(const QByteArray &markdown,
                                                               const QFont &baseFont, bool paragraphSpacing)
{
    const std::optional<KesMarkdownParser::Document> document = KesMarkdownParser::parse(markdown);
    if (!document)
        return std::nullopt;
    KesAttributedString formatted = addFormattingToString(*document, baseFont, paragraphSpacing);
    // A pass the watchdog ended is not the text.
    if (KesJSWatchdog::hasEndedOnThisThread())
        return std::nullopt;
    return formatted;
}

std::shared_ptr<KesRichString> KesRichString::initWithSource(const JSValue &source, const JSValue &options)
{
    if (!fontsAvailable()) {
        KesThrowJSException(kNoFonts);
        return nullptr;
    }
    if (!source.isString()) {
        KesThrowJSException(QStringLiteral("RichString: Expected a string param"));
        return nullptr;
    }
    // The source is measured before any copy of it is made.
    const qint64 sourceLength = static_cast<qint64>(source.property(QStringLiteral("length")).toDouble());
    QString refusal;
    if (!KesJSWatchdog::admitsAllocation(sourceLength * kSourceBytesPerChar, &refusal)) {
        throwEnded(refusal);
        return nullptr;
    }
    const QByteArray bytes = source.toString().toUtf8();
    const auto option = [&options](const QString &name) {
        return options.isObject() ? options.property(name) : JSValue();
    };
    const JSValue formatValue = option(QStringLiteral("format"));
    const QString format = formatValue.isString() ? formatValue.toString() : QStringLiteral("rtf");
    std::optional<KesAttributedString> value;
    if (format == QLatin1String("rtf")) {
        QTextDocument document;
        if (KesRtfReader::readDocument(bytes, document))
            value = KesAttributedString::fromDocument(document);
    } else if (format == QLatin1String("html")) {
        // Qt's reader cannot be interrupted: markup it would take without end over is refused first.
        const QString html = QString::fromUtf8(bytes);
        const KesHtmlNesting::Shape shape = KesHtmlNesting::scan(html);
        if (shape.ended) {
            throwEnded(KesJSWatchdog::endedMessageOnThisThread());
            return nullptr;
        }
        if (!shape.isAcceptable()) {
            KesThrowJSException(QStringLiteral("RichString: The HTML nests its elements too deeply"));
            return nullptr;
        }
        if (!KesJSWatchdog::admitsAllocation(shape.elements * kHtmlBytesPerElement, &refusal)) {
            throwEnded(refusal);
            return nullptr;
        }
        QTextDocument document;
        document.setHtml(html);
        value = KesAttributedString::fromDocument(document);
    } else if (format == QLatin1String("markdown")) {
        const std::shared_ptr<QFont> given =
            option(QStringLiteral("baseFont")).nativeObject<QFont>(fontClass());
        const JSValue separation = option(QStringLiteral("paragraphSeparation"));
        const bool spacing = separation.isString() && separation.toString() == QLatin1String("spacing");
        value = fromMarkdown(bytes, given ? *given : defaultBaseFont(), spacing);
    }
    // A conversion the watchdog ended has stopped part way.
    if (KesJSWatchdog::hasEndedOnThisThread()) {
        throwEnded(KesJSWatchdog::endedMessageOnThisThread());
        return nullptr;
    }
    if (!value) {
        KesThrowJSException(
            QStringLiteral("RichString: Unable to initialize from the given source and format '%@'"), format);
        return nullptr;
    }
    return std::make_shared<KesRichString>(std::move(*value));
}

KesAttributedString KesRichString::attrString() const
{
    std::lock_guard lock(m_mutex);
    return m_value;
}

QString KesRichString::rtf() const
{
    if (!fontsAvailable())
        return {};
    return QString::fromUtf8(KesRtfWriter::write(attrString()));
}

QString KesRichString::html() const
{
    if (!fontsAvailable())
        return {};
    QTextDocument document;
    attrString().toDocument(document);
    return document.toHtml();
}

std::optional<QFont> KesRichString::font() const
{
    const KesAttributedString value = attrString();
    if (value.isEmpty())
        return std::nullopt;
    return value.characterFormatAt(0).font();
}

void KesRichString::setFont(const QFont &font)
{
    std::lock_guard lock(m_mutex);
    KesAttributedString changed = m_value;
    changed.changeCharacterFormats(0, changed.length(),
                                   [&](QTextCharFormat &format) { applyFont(format, font); });
    m_value = std::move(changed);
}

bool KesRichString::strikethrough() const
{
    const KesAttributedString value = attrString();
    return !value.isEmpty() && value.characterFormatAt(0).fontStrikeOut();
}

void KesRichString::setStrikethrough(bool strikethrough)
{
    std::lock_guard lock(m_mutex);
    KesAttributedString changed = m_value;
    changed.changeCharacterFormats(0, changed.length(),
                                   [&](QTextCharFormat &format) { format.setFontStrikeOut(strikethrough); });
    m_value = std::move(changed);
}

platform::JSNativeClassPtr KesRichString::fontClass()
{
    static const platform::JSNativeClassPtr cls = [] {
        auto c = platform::JSNativeClass::create(QStringLiteral("Font"));
        c->addProperty<QFont>(QStringLiteral("familyName"), [](QFont &font, const JSContextPtr &context) {
            return context->makeString(font.family());
        });
        c->addProperty<QFont>(QStringLiteral("pointSize"), [](QFont &font, const JSContextPtr &context) {
            return context->makeNumber(KesAttributedString::pointSize(font));
        });
        c->addProperty<QFont>(QStringLiteral("bold"), [](QFont &font, const JSContextPtr &context) {
            return context->makeBoolean(font.bold());
        });
        c->addProperty<QFont>(QStringLiteral("italic"), [](QFont &font, const JSContextPtr &context) {
            return context->makeBoolean(font.italic());
        });
        return platform::JSNativeClassPtr(c);
    }();
    return cls;
}

platform::JSNativeClassPtr KesRichString::nativeClass()
{
    static const platform::JSNativeClassPtr cls = [] {
        auto c = platform::JSNativeClass::create(QStringLiteral("RichString"));
        using Self = KesRichString;
        c->addProperty<Self>(QStringLiteral("rtf"), [](Self &self, const JSContextPtr &context) {
            if (!admitsOutput(self))
                return context->undefinedValue();
            const QString text = self.rtf();
            if (text.isEmpty()) {
                context->throwError(QStringLiteral("RichString: Unable to convert to RTF"));
                return context->undefinedValue();
            }
            return context->makeString(text);
        });
        c->addProperty<Self>(QStringLiteral("html"), [](Self &self, const JSContextPtr &context) {
            if (!admitsOutput(self))
                return context->undefinedValue();
            const QString text = self.html();
            if (text.isEmpty()) {
                context->throwError(QStringLiteral("RichString: Unable to convert to HTML"));
                return context->undefinedValue();
            }
            return context->makeString(text);
        });
        c->addProperty<Self>(
            QStringLiteral("font"),
            [](Self &self, const JSContextPtr &context) {
                const std::optional<QFont> font = self.font();
                return font ? fontValue(context, *font) : context->undefinedValue();
            },
            [](Self &self, const JSValue &value) {
                // Anything but a font leaves the text as it is.
                if (const std::shared_ptr<QFont> font = value.nativeObject<QFont>(fontClass()))
                    self.setFont(*font);
            });
        c->addProperty<Self>(
            QStringLiteral("strikethrough"),
            [](Self &self, const JSContextPtr &context) {
                return context->makeBoolean(self.strikethrough());
            },
            [](Self &self, const JSValue &value) { self.setStrikethrough(value.toBool()); });
        c->setConstructor<Self>(
            [](const JSCall &call) { return initWithSource(call.argument(0), call.argument(1)); });
        return platform::JSNativeClassPtr(c);
    }();
    return cls;
}

void KesRichString::extend(const JSContextPtr &context)
{
    const JSValue constructor = context->constructorForClass(nativeClass());
    const JSValue define = context->evaluateScript(QStringLiteral(
        "(function (g, c) { Object.defineProperty(g, 'RichString', { get: function () { return c; },"
        " enumerable: false, configurable: false }); })"));
    define.call({context->globalObject(), constructor});
}
