#pragma once

// The script object `input`: the selection of one event. Made with the event and holding it weakly, it
// computes every property when it is read, from the event's captured data and the current invocation
// state. The derived forms (HTML, XHTML, Markdown) are cached per capture: a rich capture that replaces the
// event's captured data drops them on the next read. The object is the lock of its caches, so two readers
// of one event never convert the same capture twice. The text analysis's values (`stats`, `isUrl`, `data`)
// come from the event's analysis, which follows the capture itself; an event without one gives 0 counts,
// false and an object without keys.

#include "Kes/capture/KesUrlExtractor.h"
#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSNativeClass.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class KesEvent;

class KesSelectionWrapper {
public:
    explicit KesSelectionWrapper(const std::shared_ptr<KesEvent> &event);

    static platform::JSNativeClassPtr nativeClass();

    std::shared_ptr<KesEvent> event() const { return m_event.lock(); }
    void setEvent(const std::shared_ptr<KesEvent> &event) { m_event = event; }

    /// The captured plain text; "" when there is none.
    QString text() const;
    /// The current invocation state's matched text; "".
    QString matchedText() const;
    /// Cleaned HTML of the capture (cached).
    QString html();
    /// The cleaned HTML as XHTML (cached).
    QString xhtml();
    /// Markdown of the capture (cached).
    QString markdown();
    /// The captured RTF; "".
    QString rtf() const;
    /// The plain text under its type, and each type the invocation requests that holds a value.
    QVariantMap content() const;

    /// {"words", "characters"} of the text analysis; 0 counts without one.
    QVariantMap stats() const;
    /// The whole trimmed selection is exactly one URL.
    bool isUrl() const;
    /// The found items: "urls", "nonHttpUrls", "emails", "paths", each {"strings", "ranges"} (ranges as
    /// {"location", "length"} in UTF-16 units); no keys without analysed text (cached per capture).
    QVariantMap data();

    /// Drops the caches when the captured data is not the dictionary they were made from.
    void validateCachesForData(const QVariantMap &data);

    /// The found-items dictionary of an analysis's extracted data; empty for none.
    static QVariantMap createDataDictionary(const std::optional<KesExtractedUrls> &extracted);
    /// A new script object of the dictionary: per key, an array of the strings with the ranges as its
    /// enumerable property "ranges"; neither property writable nor configurable.
    static platform::JSValue dataView(const QVariantMap &dictionary, const platform::JSContextPtr &context);

    /// The captured-data keys of the generated HTML and its origin.
    static const QString &generatedHtmlType();
    static const QString &generatedHtmlSourceType();
    static const QString &generatedHtmlMonospacedType();

private:
    QString htmlLocked(const QVariantMap &data);

    std::weak_ptr<KesEvent> m_event;
    std::recursive_mutex m_lock;
    QVariantMap m_cachedSourceData;
    std::optional<QString> m_cachedHtml, m_cachedXhtml, m_cachedMarkdown;
    std::optional<QVariantMap> m_cachedData;
};
