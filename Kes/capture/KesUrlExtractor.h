#pragma once

// Finds the links and the file paths in a selected text. Links come from the built-in script module
// "linkifyjs" (schemes without one get "https"); extra schemes the module should know come from the
// configuration list "OtherURLSchemes", read once per process. Those entries come from settings and
// installed configuration files, so only plain scheme names are accepted and they reach the script as an
// argument, never as source text. File paths are found with a regular expression and kept only when the
// file or folder exists.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace KesUrlType {
inline const QString Web = QStringLiteral("KesUrlTypeWeb");
inline const QString Mail = QStringLiteral("KesUrlTypeMail");
inline const QString Other = QStringLiteral("KesUrlTypeOther");
inline const QString File = QStringLiteral("KesUrlTypeFile");
} // namespace KesUrlType

/// One found URL and where it stands in the text (UTF-16 units).
struct KesUrlMatch {
    QUrl url;
    qsizetype location = 0;
    qsizetype length = 0;
    bool operator==(const KesUrlMatch &) const = default;
};

/// List name (KesUrlType) to the matches in text order. A list exists only once something was put in
/// it, except that the "other" list exists, possibly empty, once any link was accepted.
using KesExtractedUrls = QMap<QString, QList<KesUrlMatch>>;

class KesUrlExtractor {
public:
    KesUrlExtractor() = delete;

    static KesExtractedUrls urlsInString(const QString &text);
    /// The entries of the list that both a URL scheme and the link module accept; the others are logged
    /// one by one and left out.
    static QStringList acceptedSchemes(const QVariantList &entries);
    /// Reads "OtherURLSchemes" now; the first urlsInString() does it otherwise. Later changes of the
    /// configuration do not reach the link module.
    static void prepare();
    /// Tests: forgets the list read, so the next use reads the configuration again (and hands the link
    /// module the new list, which it then registers afresh).
    static void resetForTesting();
};
