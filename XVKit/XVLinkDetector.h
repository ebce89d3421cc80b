#pragma once

// Finds links in plain text: URLs that name their scheme ("https://example.com/a", "mailto:a@b.org"),
// e-mail addresses (as mailto: URLs) and bare domains ("example.com/path", read as http). A bare domain
// needs a top-level domain that is a two-letter country code, a common generic one or a non-Latin one, so
// that "e.g.", "1.2.3" and "notes.txt" are not taken for links. Punctuation that ends a sentence and
// unbalanced closing brackets at the end of a candidate are left out of the link.

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

struct XVLink {
    /// Range of the link in the text, in UTF-16 units.
    qsizetype location = 0;
    qsizetype length = 0;
    /// The absolute URL the link stands for.
    QUrl url;

    bool operator==(const XVLink &other) const = default;
};

class XVLinkDetector {
public:
    XVLinkDetector() = delete;

    /// Every link of the text, in order, none overlapping.
    static QList<XVLink> links(const QString &text);
    /// The first link that starts at or after the index.
    static std::optional<XVLink> firstLink(const QString &text, qsizetype from = 0);
};
