#pragma once

// What the program knows about one event's text and target. The fixed facts (dropped silently, copy,
// cut and paste possible, formatting controls) are decided once, when the analysis makes the record;
// the text facts (trimmed text, counts, links, addresses, paths, whether the selection is one URL) are
// computed on first request and dropped together when the event's captured data is replaced (every merge
// of newly grabbed data replaces it). Readers may be on any thread.
//
// The class side derives HTML for the captured data (from RTF or the plain string) and re-grabs the
// clipboard in the formats an action wants ("rich capture").

#include "Kes/capture/KesUrlExtractor.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class KesEvent;
using KesEventPtr = std::shared_ptr<KesEvent>;

namespace KesGeneratedHtmlType {
inline const QString Html = QStringLiteral("com.harrowind.kestrix.generated-html");
inline const QString Source = QStringLiteral("com.harrowind.kestrix.generated-html-source");
inline const QString Monospaced = QStringLiteral("com.harrowind.kestrix.generated-html-monospaced");
} // namespace KesGeneratedHtmlType

class KesIntel {
public:
    /// Decides the fixed facts and logs them on the event's logger.
    explicit KesIntel(const KesEventPtr &event);

    KesEventPtr event() const { return m_event.lock(); }
    bool suppress() const { return m_suppress; }
    bool copyAvailable() const { return m_copyAvailable; }
    bool cutAvailable() const { return m_cutAvailable; }
    bool pasteAvailable() const { return m_pasteAvailable; }
    bool hasFormattingControls() const { return m_hasFormattingControls; }

    /// Without leading and trailing white space and newlines; none without text.
    std::optional<QString> trimmedText();
    /// trimmedText() also without leading and trailing punctuation.
    std::optional<QString> punctuationTrimmedText();
    quint64 characterCount();
    quint64 wordCount();
    /// The links and paths of the text; none for text over "MaxTextProcessingLength" (logged).
    std::optional<KesExtractedUrls> extractedData();
    QList<QUrl> urls();
    QList<QUrl> nonHttpUrls();
    QStringList emails();
    QStringList paths();
    /// The whole selection, apart from surrounding white space, is exactly one web URL.
    bool isUrl();

    /// HTML from RTF or the plain string into the captured data, unless it holds HTML already.
    static void processHtml(const KesEventPtr &event);
    /// Whether a rich capture should grab the plain text again (browsers re-render it).
    static bool shouldRecaptureText(const KesEventPtr &event);
    /// Grabs the wanted formats again; the completion runs once, after the grab or at once.
    static void richCaptureForEvent(const KesEventPtr &event, bool html, bool rtf,
                                    std::function<void()> completion);
    /// The plain text as HTML (each line a paragraph, characters escaped).
    static QString htmlFromPlainText(const QString &text);

private:
    QString text() const;
    /// Drops the text facts when the captured data is no longer the one they were computed from; under
    /// m_mutex.
    void revalidate();

    std::weak_ptr<KesEvent> m_event;
    bool m_suppress = false;
    bool m_copyAvailable = false;
    bool m_cutAvailable = false;
    bool m_pasteAvailable = false;
    bool m_hasFormattingControls = false;

    std::recursive_mutex m_mutex;
    QVariantMap m_cachedSourceData;
    std::optional<std::optional<QString>> m_cachedTrimmedText, m_cachedPunctuationTrimmedText;
    std::optional<quint64> m_cachedCharacterCount, m_cachedWordCount;
    std::optional<bool> m_cachedIsUrl;
    std::optional<std::optional<KesExtractedUrls>> m_cachedExtractedData;
};

/// The analysis step of the pipeline.
class KesIntelligence {
public:
    KesIntelligence() = delete;
    /// Refuses text over "MaxTextLength", else attaches a KesIntel; true lets the pipeline go on.
    static bool analyzeEvent(const KesEventPtr &event);
};

/// The captured HTML, else the generated HTML; none when neither holds text.
std::optional<QString> KesCapturedHtml(const QVariantMap &captured);
bool KesCapturedHtmlIsFromPlainText(const QVariantMap &captured);
bool KesCapturedHtmlIsFromMonospacedRtf(const QVariantMap &captured);
