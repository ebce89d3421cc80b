#pragma once

// The script global `RichString`: rich text made from RTF, HTML or Markdown and given back as RTF or
// HTML, with the font and strike-through of its first character readable and settable over the whole
// text. The value is an immutable KesAttributedString, replaced (never changed in place) by the setters,
// so other code (the share call) can take it from any thread.
//
//   const r = new RichString("# Title\n\nSome *text*", { format: "markdown", paragraphSeparation: "spacing"
//   }); r.rtf; r.html; r.font = other.font; r.strikethrough = true;
//
// Markdown goes through KesMarkdownParser and the formatting pass of addFormattingToString; RTF through
// KesRtfReader and KesRtfWriter; HTML through QTextDocument. Fonts need a QGuiApplication: without one
// (a bare Qt Core process) every use throws "RichString: Rich text needs a graphical session" instead.
// Fonts reach scripts as opaque `Font` objects (read-only familyName, pointSize, bold, italic).
// Sizes are point sizes: rich text goes out as RTF and HTML, which speak points.

#include "Kes/runtime/KesAttributedString.h"
#include "Kes/runtime/KesMarkdownParser.h"
#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSNativeClass.h"

#include <QFont>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class KesRichString {
public:
    /// Heading sizes as factors of the base size, levels 1 to 3; other levels keep the base size.
    static constexpr double kHeading1Factor = 1.8;
    static constexpr double kHeading2Factor = 1.5;
    static constexpr double kHeading3Factor = 1.2;
    /// The list marker's tab stop, in indent units past the previous level.
    static constexpr double kMarkerTabFactor = 0.3;
    static constexpr double kDefaultBaseFontSize = 12;

    explicit KesRichString(KesAttributedString value);

    /// Defines the global "RichString" as a getter (not enumerable, not configurable) of the constructor.
    static void extend(const platform::JSContextPtr &context);
    static platform::JSNativeClassPtr nativeClass();
    static platform::JSNativeClassPtr fontClass();

    /// Inside a call from script: the rich string of the source and options, or null after throwing.
    static std::shared_ptr<KesRichString> initWithSource(const platform::JSValue &source,
                                                         const platform::JSValue &options);
    /// The rich string of Markdown with the base font and separation (the constructor's Markdown road).
    static std::optional<KesAttributedString> fromMarkdown(const QByteArray &markdown, const QFont &baseFont,
                                                           bool paragraphSpacing);
    /// The Markdown formatting pass over the parser's text and intents.
    static KesAttributedString addFormattingToString(const KesMarkdownParser::Document &document,
                                                     const QFont &baseFont, bool paragraphSpacing);
    /// The system font of kDefaultBaseFontSize points.
    static QFont defaultBaseFont();
    /// Whether this process can do rich text (it has a QGuiApplication).
    static bool fontsAvailable();

    KesAttributedString attrString() const;
    QString rtf() const;
    QString html() const;
    /// The first character's font; none without characters.
    std::optional<QFont> font() const;
    void setFont(const QFont &font);
    bool strikethrough() const;
    void setStrikethrough(bool strikethrough);

private:
    mutable std::mutex m_mutex;
    KesAttributedString m_value;
};
