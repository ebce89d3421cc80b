/*
 * Turns the captured data of one event into the properties a script reads from its selection. Each
 * read locks the weak event pointer first, and a gone event gives empty values. The HTML, XHTML,
 * Markdown and found-items readers then take m_lock, compare the captured dictionary with the one
 * the caches came from, and compute only what is absent. XHTML builds on the cleaned HTML, as
 * Markdown does unless plain text is the better source. matchedText, regexResult and the extra
 * types of content come from the current invocation state instead, so they depend on the running
 * frame.
 */
#include "Kes/runtime/api/KesSelectionWrapper.h"

#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesIntel.h"
#include "Kes/runtime/KesJSHelper.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/KesRuntimeInvocationState.h"
#include "Platform/pasteboard/Pasteboard.h"

namespace {
// Null when no frame is current, and also when the frame has no state, so callers test the result
// before use.
KesRuntimeInvocationStatePtr currentState()
{
    const KesRuntimeFramePtr frame = KesJSRuntime::sharedInstance().currentFrame();
    return frame ? frame->state() : nullptr;
}

// Takes only values stored as QString: bytes under the type give "" and are not converted. The
// result is empty but not null, as it is for a type that is absent.
QString stringValue(const QVariantMap &data, const QString &type)
{
    const QVariant value = data.value(type);
    return value.typeId() == QMetaType::QString ? value.toString() : QString("");
}

// Runs a named helper function in JavaScript and turns a null result into "", so a failed
// conversion reads like an empty one.
QString utilsString(const QString &function, const QVariantList &arguments)
{
    const QString result = KesJSHelper::callStringFunction(function, arguments);
    return result.isNull() ? QString("") : result;
}
} // namespace

KesSelectionWrapper::KesSelectionWrapper(const std::shared_ptr<KesEvent> &event) : m_event(event) {}

const QString &KesSelectionWrapper::generatedHtmlType()
{
    static const QString type = QStringLiteral("com.harrowind.kestrix.generated-html");
    return type;
}

// Under this key the data names the type the generated HTML was made from; markdown() compares it
// with the RTF and plain text types.
const QString &KesSelectionWrapper::generatedHtmlSourceType()
{
    static const QString type = QStringLiteral("com.harrowind.kestrix.generated-html-source");
    return type;
}

// Read as a boolean, and only markdown() uses it, for HTML that was generated from RTF.
const QString &KesSelectionWrapper::generatedHtmlMonospacedType()
{
    static const QString type = QStringLiteral("com.harrowind.kestrix.generated-html-monospaced");
    return type;
}

QString KesSelectionWrapper::text() const
{
    // The local shared pointer keeps the event alive until the read is done, even if its last
    // other owner lets go meanwhile.
    const KesEventPtr event = this->event();
    return event ? stringValue(event->capturedData(), KesEvent::plainTextType()) : QString("");
}

// Belongs to the invocation and not to the event: it needs a current frame but is still readable
// when the event is gone.
QString KesSelectionWrapper::matchedText() const
{
    const KesRuntimeInvocationStatePtr state = currentState();
    const QString text = state ? state->matchedText() : QString();
    return text.isNull() ? QString("") : text;
}

QString KesSelectionWrapper::rtf() const
{
    const KesEventPtr event = this->event();
    return event ? stringValue(event->capturedData(), platform::kPasteboardRtfType) : QString("");
}

QVariantMap KesSelectionWrapper::content() const
{
    QVariantMap content;
    const KesEventPtr event = this->event();
    if (!event)
        return content;
    const QVariantMap data = event->capturedData();
    const QString plainType = KesEvent::plainTextType();
    // Plain text goes in whenever the key exists, even as an empty string; the requested types
    // below must hold a non-empty string or byte array. With plain text "" and a requested type
    // holding "", the result has the plain text key alone.
    if (data.contains(plainType))
        content.insert(plainType, data.value(plainType));
    const KesRuntimeInvocationStatePtr state = currentState();
    if (!state)
        return content;
    for (const QString &type : state->requestedContentTypes()) {
        const QVariant value = data.value(type);
        const bool hasLength = (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) ||
                               (value.typeId() == QMetaType::QByteArray && !value.toByteArray().isEmpty());
        if (hasLength)
            content.insert(type, value);
    }
    return content;
}

// Every cached form belongs to m_cachedSourceData, so all four are dropped together before the new
// source is recorded. The callers here already hold m_lock, which is why it is a recursive mutex.
void KesSelectionWrapper::validateCachesForData(const QVariantMap &data)
{
    std::lock_guard lock(m_lock);
    // Identity, not equality: the event replaces its dictionary when a capture changes it.
    if (m_cachedSourceData.isSharedWith(data))
        return;
    m_cachedHtml.reset();
    m_cachedXhtml.reset();
    m_cachedMarkdown.reset();
    m_cachedData.reset();
    // This implicitly shared copy makes the identity test reliable. While it is held, its storage
    // cannot be freed and reused for another dictionary, and a change made in place to the event's
    // map detaches that map first. Either way the next comparison reports a different source. A
    // new dictionary with equal contents also drops the caches, which costs only a recomputation.
    m_cachedSourceData = data;
}

QVariantMap KesSelectionWrapper::stats() const
{
    const KesEventPtr event = this->event();
    const std::shared_ptr<KesIntel> intel = event ? event->intel() : nullptr;
    return {{QStringLiteral("words"), intel ? intel->wordCount() : quint64(0)},
            {QStringLiteral("characters"), intel ? intel->characterCount() : quint64(0)}};
}

bool KesSelectionWrapper::isUrl() const
{
    const KesEventPtr event = this->event();
    const std::shared_ptr<KesIntel> intel = event ? event->intel() : nullptr;
    return intel && intel->isUrl();
}

QVariantMap KesSelectionWrapper::data()
{
    const KesEventPtr event = this->event();
    if (!event)
        return {};
    std::lock_guard lock(m_lock);
    validateCachesForData(event->capturedData());
    if (!m_cachedData) {
        const std::shared_ptr<KesIntel> intel = event->intel();
        m_cachedData = createDataDictionary(intel ? intel->extractedData() : std::nullopt);
    }
    return *m_cachedData;
}

// Gives all four keys once there is extracted data, with empty lists for a kind that has no
// matches; without extracted data the map has no keys at all. Position i of "strings" and position
// i of "ranges" describe the same match.
QVariantMap KesSelectionWrapper::createDataDictionary(const std::optional<KesExtractedUrls> &extracted)
{
    if (!extracted)
        return {};
    struct Kind {
        const char *key;
        const QString &type;
        QString (*text)(const QUrl &);
    };
    // Web and other URLs stay percent-encoded, while mail addresses and file paths are decoded for
    // reading: a space in a path is "%20" under "urls" but a plain space under "paths".
    static const Kind kinds[] = {
        {"urls", KesUrlType::Web,
         [](const QUrl &url) {
             return url.toString(QUrl::FullyEncoded);
         }},
        {"nonHttpUrls", KesUrlType::Other,
         [](const QUrl &url) {
             return url.toString(QUrl::FullyEncoded);
         }},
        // The address without its scheme.
        {"emails", KesUrlType::Mail,
         [](const QUrl &url) {
             // Only the path is read, so a query, such as a preset subject, is left out too.
             return url.path(QUrl::FullyDecoded);
         }},
        {"paths", KesUrlType::File,
         [](const QUrl &url) {
             return url.path(QUrl::FullyDecoded);
         }},
    };
    QVariantMap dictionary;
    for (const Kind &kind : kinds) {
        QVariantList strings, ranges;
        for (const KesUrlMatch &match : extracted->value(kind.type)) {
            strings << kind.text(match.url);
            ranges << QVariantMap{{QStringLiteral("location"), qlonglong(match.location)},
                                  {QStringLiteral("length"), qlonglong(match.length)}};
        }
        dictionary.insert(QString::fromLatin1(kind.key), QVariantMap{{QStringLiteral("strings"), strings},
                                                                     {QStringLiteral("ranges"), ranges}});
    }
    return dictionary;
}

// Puts the ranges on the array itself, so a script reads data.urls[0] for the first string and
// data.urls.ranges[0] for its place. The attributes fix the properties "urls" and "ranges", not
// the array elements.
platform::JSValue KesSelectionWrapper::dataView(const QVariantMap &dictionary,
                                                const platform::JSContextPtr &context)
{
    using platform::JSPropertyAttribute;
    const auto fixed = JSPropertyAttribute::ReadOnly | JSPropertyAttribute::DontDelete;
    const platform::JSValue object = context->makeObject();
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        const QVariantMap entry = it.value().toMap();
        const platform::JSValue strings = context->makeValue(entry.value(QStringLiteral("strings")));
        strings.setProperty(QStringLiteral("ranges"),
                            context->makeValue(entry.value(QStringLiteral("ranges"))), fixed);
        object.setProperty(it.key(), strings, fixed);
    }
    return object;
}

// The caller must hold m_lock. It passes its own snapshot of the captured data, so a form built on
// this HTML comes from the same capture.
QString KesSelectionWrapper::htmlLocked(const QVariantMap &data)
{
    validateCachesForData(data);
    if (m_cachedHtml)
        return *m_cachedHtml;
    // HTML from the capture wins; generated HTML is used when the former is absent, empty or not a
    // string.
    QString source = stringValue(data, platform::kPasteboardHtmlType);
    if (source.isEmpty())
        source = stringValue(data, generatedHtmlType());
    QString result("");
    if (!source.isEmpty())
        result = utilsString(QStringLiteral("cleanHtml"), {source}).trimmed();
    // An empty result is cached as well: the optional then holds "", which differs from not
    // computed, so a capture without HTML is not examined again at each read.
    m_cachedHtml = result;
    return result;
}

QString KesSelectionWrapper::html()
{
    const KesEventPtr event = this->event();
    if (!event)
        return QString("");
    std::lock_guard lock(m_lock);
    return htmlLocked(event->capturedData());
}

QString KesSelectionWrapper::xhtml()
{
    const KesEventPtr event = this->event();
    if (!event)
        return QString("");
    std::lock_guard lock(m_lock);
    // Read after the lock is taken. A snapshot taken before waiting could be older than the one
    // another reader has just cached, and would drop the newer forms.
    const QVariantMap data = event->capturedData();
    validateCachesForData(data);
    if (m_cachedXhtml)
        return *m_cachedXhtml;
    // Checks the caches a second time with the same dictionary, which finds them valid and leaves
    // them alone.
    const QString html = htmlLocked(data);
    QString result("");
    if (!html.isEmpty())
        result = utilsString(QStringLiteral("renderXhtml"), {html}).trimmed();
    m_cachedXhtml = result;
    return result;
}

// Chooses between plain text and HTML as the source. Captured HTML always leads to the HTML path.
// Without it, HTML generated from plain text is passed over for the text itself, and so is HTML
// generated from monospaced RTF, with the preformatted option set. HTML generated from other RTF
// is converted as HTML.
QString KesSelectionWrapper::markdown()
{
    const KesEventPtr event = this->event();
    if (!event)
        return QString("");
    std::lock_guard lock(m_lock);
    const QVariantMap data = event->capturedData();
    validateCachesForData(data);
    if (m_cachedMarkdown)
        return *m_cachedMarkdown;
    const QString text = stringValue(data, KesEvent::plainTextType());
    const bool noRealHtml = stringValue(data, platform::kPasteboardHtmlType).isEmpty();
    const QString origin = data.value(generatedHtmlSourceType()).toString();
    // With no captured HTML, RTF as origin, the monospaced flag true and the text "a = 1", this is
    // true and the helper gets preformatted = true. With plain text as origin it is false and only
    // fromPlainText holds. A missing flag reads as false.
    const bool preformatted = noRealHtml && origin == platform::kPasteboardRtfType &&
                              data.value(generatedHtmlMonospacedType()).toBool() && !text.isEmpty();
    const bool fromPlainText = noRealHtml && origin == KesEvent::plainTextType();
    QString result("");
    if (preformatted || fromPlainText) {
        // Empty text gives "" here; the generated HTML is not tried in its place.
        if (!text.isEmpty())
            result = utilsString(QStringLiteral("markdownOfPlainText"),
                                 {text, QVariantMap{{QStringLiteral("preformatted"), preformatted}}})
                         .trimmed();
    } else {
        const QString html = htmlLocked(data);
        // Markdown of HTML keeps its trailing newline.
        if (!html.isEmpty())
            result = utilsString(QStringLiteral("htmlToMarkdown"), {html});
    }
    m_cachedMarkdown = result;
    return result;
}

platform::JSNativeClassPtr KesSelectionWrapper::nativeClass()
{
    // Built once, at the first call, and shared by all wrappers; the getters receive the wrapper
    // being read as self.
    static const platform::JSNativeClassPtr cls = [] {
        auto c = platform::JSNativeClass::create(QStringLiteral("KesSelectionWrapper"));
        using Self = KesSelectionWrapper;
        // The getter copies the function pointer, so it does not depend on this helper, which ends
        // with the initialiser. The reference to c is used only while the class is being built.
        const auto string = [&c](const QString &name, QString (*read)(Self &)) {
            c->addProperty<Self>(name, [read](Self &self, const platform::JSContextPtr &context) {
                return context->makeString(read(self));
            });
        };
        string(QStringLiteral("text"), [](Self &self) { return self.text(); });
        string(QStringLiteral("matchedText"), [](Self &self) { return self.matchedText(); });
        string(QStringLiteral("html"), [](Self &self) { return self.html(); });
        string(QStringLiteral("xhtml"), [](Self &self) { return self.xhtml(); });
        string(QStringLiteral("markdown"), [](Self &self) { return self.markdown(); });
        string(QStringLiteral("rtf"), [](Self &self) { return self.rtf(); });
        c->addProperty<Self>(QStringLiteral("stats"), [](Self &self, const platform::JSContextPtr &context) {
            return context->makeValue(self.stats());
        });
        c->addProperty<Self>(QStringLiteral("isUrl"), [](Self &self, const platform::JSContextPtr &context) {
            return context->makeBoolean(self.isUrl());
        });
        // A new object at every read, so a script that changes it changes no other reader's.
        c->addProperty<Self>(QStringLiteral("data"), [](Self &self, const platform::JSContextPtr &context) {
            return dataView(self.data(), context);
        });
        c->addProperty<Self>(QStringLiteral("content"),
                             [](Self &self, const platform::JSContextPtr &context) {
                                 return context->makeValue(self.content());
                             });
        c->addProperty<Self>(
            QStringLiteral("regexResult"), [](Self &, const platform::JSContextPtr &context) {
                const KesRuntimeInvocationStatePtr state = currentState();
                const std::shared_ptr<KesJSRef> result = state ? state->regexResult() : nullptr;
                // No state, no stored result and an empty stored value all end as an empty
                // JSValue, which is turned into undefined for the script.
                const platform::JSValue value = result ? result->value() : platform::JSValue();
                return value.isEmpty() ? context->undefinedValue() : value;
            });
        return platform::JSNativeClassPtr(c);
    }();
    return cls;
}
