#pragma once

// The links of an HTML text, read with libxml2's HTML parser, and a test for a leading URL scheme.
// Keeps no state; callable from any thread.

#include <QList>
#include <QString>
#include <QVariantMap>

/// Keys of the dictionaries from XVHTMLUtils::extractLinks.
inline const QString XVHTMLLinkHrefKey = QStringLiteral("href");
inline const QString XVHTMLLinkTextKey = QStringLiteral("text");

class XVHTMLUtils {
public:
    XVHTMLUtils() = delete;

    /// One dictionary per anchor element ("a"), in document order, with its first valued "href"
    /// attribute as written (not resolved) under "href" and the concatenated text of all the text nodes
    /// below it, untrimmed, under "text". Anchors without an address or without text (an image link) give
    /// no entry; anchors inside anchors count too. Empty for empty text; logged and empty when the parser
    /// gives no document. The parser never touches the network and loads no outside entities.
    static QList<QVariantMap> extractLinks(const QString &html);

    /// Whether the text begins with a scheme and a colon: one or more of the lower-case letters a–z, digits,
    /// "-", "+" and ".", then ":".
    static bool urlstrHasScheme(const QString &urlString);
};
