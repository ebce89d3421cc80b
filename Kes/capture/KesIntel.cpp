/*
 * Works out what can be done with an event's selection and derives facts from its text.
 * KesIntelligence::analyzeEvent() refuses overlong text, builds a KesIntel and attaches it to the
 * event; the constructor settles copy, cut, paste and formatting once, from policies, menu state
 * and accessibility elements. Text facts such as counts and URLs are computed on first request,
 * cached under m_mutex and dropped when the event's captured data changes. Separately,
 * richCaptureForEvent() fetches further kinds of the selection and processHtml() makes HTML from
 * RTF or plain text when none was captured; the free functions at the end tell where that HTML
 * came from.
 */
#include "Kes/capture/KesIntel.h"

#include "Kes/capture/KesBrowserHelper.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesPasteboardHelper.h"
#include "Kes/capture/KesPolicy.h"
#include "Kes/capture/KesPolicyManifest.h"
#include "Kes/runtime/KesRtfReader.h"
#include "Kes/shell/core/KesConstants.h"
#include "Kes/shell/core/KesLogger.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/pasteboard/Pasteboard.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVMenuAction.h"
#include "XVKit/XVMenuCommander.h"
#include "XVKit/XVStringTransform.h"
#include "XVKit/XVUIElement.h"

#include <QRegularExpression>
#include <QTextDocument>

namespace {

const QString kWebArea = QStringLiteral("AXWebArea");
const QString kValue = QStringLiteral("AXValue");

bool valueSettable(const XVUIElementRef &element)
{
    return element && element->isAttributeSettable(kValue);
}

// The description names the rule that gave the answer and goes only to the event's log.
struct EditableAnswer {
    bool editable = false;
    QString description;
};

// Walks up to the web area: the nearest text control decides; otherwise the element itself or its
// editable ancestor.
EditableAnswer elementIsWebEditable(const XVUIElementRef &element)
{
    static const QSet<QString> textRoles = {QStringLiteral("AXTextArea"), QStringLiteral("AXTextField"),
                                            QStringLiteral("AXComboBox")};
    // The nearest text control is final even when its value cannot be set: a read-only text field
    // inside an editable region answers no. The web area ends the walk, so controls of the
    // surrounding browser window are not considered here. The element must not be null.
    for (const XVUIElementRef &item : element->parentsIncludingSelf(true)) {
        if (!item || item->role() == kWebArea)
            break;
        if (textRoles.contains(item->role()))
            return {valueSettable(item), item->role()};
    }
    if (valueSettable(element))
        return {true, QStringLiteral("element")};
    // The element layer has no editable-ancestor attribute here: the nearest ancestor whose value can be
    // set stands in for it.
    XVUIElementRef ancestor = element->elementAttributeWithName(QStringLiteral("AXEditableAncestor"));
    if (!ancestor) {
        for (const XVUIElementRef &item : element->parents()) {
            if (valueSettable(item)) {
                ancestor = item;
                break;
            }
        }
    }
    if (!ancestor)
        return {false, QStringLiteral("no text control")};
    // An ancestor from the attribute has not been tested yet, so it is asked here; one found by
    // the walk above has already passed the same test.
    return {valueSettable(ancestor), QStringLiteral("AXEditableAncestor")};
}

// Look-ups hand out new wrappers for the same object, so the same wrapper or backend object counts, and
// otherwise an element of the same process with the same role in the same place.
bool sameElement(const XVUIElementRef &a, const XVUIElementRef &b)
{
    if (!a || !b)
        return false;
    if (a == b || a->elementRef() == b->elementRef())
        return true;
    // The frame is compared as it is now, so an element that moved or was resized between the two
    // look-ups no longer matches.
    return a->role() == b->role() && a->pid() == b->pid() && a->frame() == b->frame();
}

// NotEditable is the one verdict that withdraws cut and paste. None and Editable both leave the
// answers found so far, except that an Editable terminal loses cut.
enum class WebVerdict { None, Editable, NotEditable };

// Asks three sources in turn: the event's own element, then the focused element if it lies in the
// same web area, then the "web-editability" policy. The terminal flag can become true only
// together with Editable. An event without an element or web area gets None, so native controls
// are untouched.
WebVerdict checkWebEditability(const KesEventPtr &event, bool *terminal)
{
    *terminal = false;
    const XVUIElementRef element = event->element();
    const XVUIElementRef webArea = event->enclosingWebArea();
    if (!element || !webArea)
        return WebVerdict::None;
    KesLogger *log = event->log().get();
    const EditableAnswer own = elementIsWebEditable(element);
    log->logString(QStringLiteral("%1 (%2)").arg(own.editable ? QStringLiteral("yes") : QStringLiteral("no"),
                                                 own.description),
                   QStringLiteral("webEditable"));
    if (own.editable)
        return WebVerdict::Editable;

    // The clicked element may be plain page text while the keyboard focus sits in an editor of the
    // same page, so the focus has a say too. Without a focused element nothing can be concluded
    // and the earlier answers stand.
    const XVUIElementRef focused =
        XVUIElement::focusedElementForProcessIdentifier(event->pid(), KesEvent::elementTimeout());
    log->logString(focused ? focused->role() : QStringLiteral("none"),
                   QStringLiteral("webEditable.focusedRole"));
    if (!focused)
        return WebVerdict::None;
    for (const XVUIElementRef &item : focused->parentsIncludingSelf(true)) {
        if (!sameElement(item, webArea))
            continue;
        const EditableAnswer answer = elementIsWebEditable(focused);
        if (answer.editable) {
            // xterm.js keeps the focus in a helper text area with this class, while the selected
            // text is terminal output outside it. Pasting there works, but cutting could not
            // remove the selection.
            const std::optional<QVariantList> classes =
                focused->arrayAttributeWithName(QStringLiteral("AXDOMClassList"));
            *terminal = classes && classes->contains(QStringLiteral("xterm-helper-textarea"));
            log->logString(answer.description +
                               (*terminal ? QStringLiteral(" (terminal, paste only)") : QString()),
                           QStringLiteral("webEditable.focused"));
            return WebVerdict::Editable;
        }
        // The focus is in the right web area but is not editable; further ancestors cannot change
        // that, so the policy decides.
        break;
    }
    const std::optional<QUrl> page = KesBrowserHelper::pageUrlOfWebArea(event->outermostWebArea());
    const QString site = page ? page->adjusted(QUrl::NormalizePathSegments).toString() : QString();
    // Defaults to true, which confirms the finding that nothing is editable. A policy answering
    // false for this site turns the verdict into None, which keeps cut and paste as they were.
    if (KesPolicy::sharedInstance()->checkPolicy(QStringLiteral("web-editability"), true,
                                                 event->manifest().manifestWithSite(site), log))
        return WebVerdict::NotEditable;
    log->logString(QStringLiteral("overridden by policy"), QStringLiteral("webEditable.override"));
    return WebVerdict::None;
}

bool isPunctuation(QChar c)
{
    // Covers the Unicode punctuation categories only; symbols such as "+" or "$" do not count.
    // Half of a surrogate pair is not punctuation either, so trimming never splits one.
    return c.isPunct();
}

} // namespace

// Order matters here: the menus or the assumption give the first answer, the stale-menu rule and
// the link from cut to paste may widen it, and the web check comes last because it may only take
// away.
KesIntel::KesIntel(const KesEventPtr &event) : m_event(event)
{
    // A mock event has no real target to ask, so everything is offered.
    if (event->mock()) {
        m_copyAvailable = m_cutAvailable = m_pasteAvailable = m_hasFormattingControls = true;
        return;
    }
    KesLogger *log = event->log().get();
    const bool hasText = event->capturedData().contains(KesEvent::plainTextType());
    // Only an event without captured text can be suppressed. The constructor then stops, and
    // analyzeEvent() reports the event as failed.
    if (!hasText && event->checkPolicy(QStringLiteral("suppress"), false)) {
        m_suppress = true;
        log->logBool(true, QStringLiteral("event.intel.suppress"));
        return;
    }
    const bool isField = event->role() == QStringLiteral("AXTextField");
    const std::shared_ptr<XVMenuCommander> commander = event->menuCommander();
    const XVMenuActionRef copy =
        commander ? commander->menuActionForCommand(QStringLiteral("copy")) : nullptr;
    const XVMenuActionRef cut = commander ? commander->menuActionForCommand(QStringLiteral("cut")) : nullptr;
    const XVMenuActionRef paste =
        commander ? commander->menuActionForCommand(QStringLiteral("paste")) : nullptr;
    const bool copyEnabled = copy && copy->enabled();
    const bool cutEnabled = cut && cut->enabled();
    const bool pasteEnabled = paste && paste->enabled();

    // Having the text is enough to copy it, whatever the state of the application's Copy item.
    m_copyAvailable = hasText;
    const bool assumePaste = event->checkPolicy(QStringLiteral("assume-paste"), false);
    if (assumePaste) {
        m_cutAvailable = hasText;
        m_pasteAvailable = hasText;
        // With nothing selected, pasting needs a field that accepts a value. No enclosing text
        // control counts as not settable, and cut stays off.
        if (!hasText) {
            m_pasteAvailable = valueSettable(event->enclosingTextControl());
            log->logBool(m_pasteAvailable, QStringLiteral("assumePaste.fieldSettable"));
        }
    } else {
        m_cutAvailable = hasText && cutEnabled;
        m_pasteAvailable = pasteEnabled;
        // Most Linux applications have no Edit menu to ask: there an editable text control vouches for
        // cut and paste itself, and its shortcuts perform them.
        if (!cut || !paste) {
            const bool editable = valueSettable(event->enclosingTextControl());
            log->logBool(editable, QStringLiteral("noEditMenu.fieldSettable"));
            // Each missing item is replaced on its own: with a Paste item but no Cut item, paste
            // still follows the menu while cut follows the field.
            if (!cut)
                m_cutAvailable = hasText && editable;
            if (!paste)
                m_pasteAvailable = editable;
        }
        // A text field whose menus were never brought up to date.
        if (isField && copy && hasText && !copyEnabled && !cutEnabled) {
            if (paste && KesPasteboardHasPlainText())
                m_pasteAvailable = true;
            if (cut && m_pasteAvailable)
                m_cutAvailable = true;
        }
    }
    log->logBool(pasteEnabled, QStringLiteral("pasteMenuEnabled"));
    // Where a selection can be cut it can also be replaced, so cut brings paste with it.
    m_pasteAvailable = m_pasteAvailable || m_cutAvailable;
    // Runs only when there is something to withdraw, which spares the focus look-up otherwise. The
    // "assume-paste" policy bypasses it, as its answer is meant to hold without asking the page.
    if (!assumePaste && (m_cutAvailable || m_pasteAvailable) &&
        !XVDefaults::defaults().boolForKey(QStringLiteral("DisableWebEditabilityCheck"))) {
        bool terminal = false;
        const WebVerdict verdict = checkWebEditability(event, &terminal);
        if (verdict == WebVerdict::NotEditable)
            m_cutAvailable = m_pasteAvailable = false;
        else if (terminal)
            m_cutAvailable = false;
    }
    m_hasFormattingControls = event->checkPolicy(QStringLiteral("formatting"), true);
    log->logBool(bool(copy), QStringLiteral("copyMenuActionExists"));
    log->logBool(m_copyAvailable, QStringLiteral("copyAvailable"));
    log->logBool(m_cutAvailable, QStringLiteral("cutAvailable"));
    log->logBool(m_pasteAvailable, QStringLiteral("pasteAvailable"));
    log->logBool(m_hasFormattingControls, QStringLiteral("hasFormattingControls"));
}

QString KesIntel::text() const
{
    const KesEventPtr event = m_event.lock();
    return event ? event->selectedText() : QString();
}

// The caller must hold m_mutex. Keeping a copy of the map makes the event's next write detach from
// it, so a shared map proves the data unchanged without comparing contents. Empty maps can look
// shared without being the same data, hence the second test. An equal map set anew merely costs a
// recomputation.
void KesIntel::revalidate()
{
    const KesEventPtr event = m_event.lock();
    const QVariantMap data = event ? event->capturedData() : QVariantMap();
    if (data.isSharedWith(m_cachedSourceData) && !m_cachedSourceData.isEmpty())
        return;
    m_cachedSourceData = data;
    m_cachedTrimmedText.reset();
    m_cachedPunctuationTrimmedText.reset();
    m_cachedCharacterCount.reset();
    m_cachedWordCount.reset();
    m_cachedIsUrl.reset();
    m_cachedExtractedData.reset();
}

std::optional<QString> KesIntel::trimmedText()
{
    std::lock_guard lock(m_mutex);
    revalidate();
    // The caches for optional results are nested: the outer level says whether the value was
    // computed, the inner one whether there is any. emplace(std::nullopt) therefore records "no
    // text", where assigning std::nullopt would leave the cache unfilled. Captured text of spaces
    // alone gives an empty string instead.
    if (!m_cachedTrimmedText) {
        const KesEventPtr event = m_event.lock();
        if (!event || !event->capturedData().contains(KesEvent::plainTextType()))
            m_cachedTrimmedText.emplace(std::nullopt);
        else
            m_cachedTrimmedText.emplace(text().trimmed());
    }
    return *m_cachedTrimmedText;
}

std::optional<QString> KesIntel::punctuationTrimmedText()
{
    std::lock_guard lock(m_mutex);
    revalidate();
    if (!m_cachedPunctuationTrimmedText) {
        // trimmedText() takes m_mutex again, so the mutex must allow the same thread to lock it
        // twice.
        std::optional<QString> trimmed = trimmedText();
        if (trimmed) {
            // For "(hello)." the size is 8, start moves to 1 and end to 6, and mid(1, 5) gives
            // "hello". For "..." start reaches 3 and the result is an empty string, not none.
            qsizetype start = 0, end = trimmed->size();
            while (start < end && isPunctuation(trimmed->at(start)))
                ++start;
            while (end > start && isPunctuation(trimmed->at(end - 1)))
                --end;
            trimmed = trimmed->mid(start, end - start);
        }
        m_cachedPunctuationTrimmedText.emplace(trimmed);
    }
    return *m_cachedPunctuationTrimmedText;
}

quint64 KesIntel::characterCount()
{
    std::lock_guard lock(m_mutex);
    revalidate();
    if (!m_cachedCharacterCount) {
        const QString string = text();
        // Exact counting is kept to texts shorter than the limit. From the limit on, size() counts
        // UTF-16 units, so a character outside the basic plane, such as most emoji, counts as two.
        m_cachedCharacterCount =
            string.size() < KesConstants::integerNamed(QStringLiteral("MaxSlowCharCountLength"))
                ? quint64(XVStringTransform::characterCount(string))
                : quint64(string.size());
    }
    return *m_cachedCharacterCount;
}

quint64 KesIntel::wordCount()
{
    std::lock_guard lock(m_mutex);
    revalidate();
    if (!m_cachedWordCount) {
        const QString string = text();
        // Chinese and Japanese are written without spaces between words, so the counter is told
        // which kind of text it gets.
        m_cachedWordCount = string.isEmpty()
                                ? 0
                                : quint64(XVStringTransform::wordCount(
                                      string, XVStringTransform::stringIsChineseOrJapanese(string)));
    }
    return *m_cachedWordCount;
}

std::optional<KesExtractedUrls> KesIntel::extractedData()
{
    std::lock_guard lock(m_mutex);
    revalidate();
    if (!m_cachedExtractedData) {
        const QString string = text();
        const qint64 maximum = KesConstants::integerNamed(QStringLiteral("MaxTextProcessingLength"));
        // Text above the limit is not searched at all. The cached none keeps later calls from
        // logging the error again while the data stays the same; text of exactly the limit is
        // still searched.
        if (string.size() > maximum) {
            XVLogError(
                QStringLiteral(
                    "Too much text selected to process with regex (%lu - maxProcessingLength is %lu)."),
                quint64(string.size()), quint64(maximum));
            m_cachedExtractedData.emplace(std::nullopt);
        } else {
            m_cachedExtractedData.emplace(KesUrlExtractor::urlsInString(string));
        }
    }
    return *m_cachedExtractedData;
}

QList<QUrl> KesIntel::urls()
{
    QList<QUrl> list;
    // No result, as for overlong text, gives an empty list. extractedData() returns a copy, so the
    // loop runs without the lock; the three list methods below work the same way.
    if (const auto data = extractedData())
        for (const KesUrlMatch &match : data->value(KesUrlType::Web))
            list.append(match.url);
    return list;
}

QList<QUrl> KesIntel::nonHttpUrls()
{
    QList<QUrl> list;
    if (const auto data = extractedData())
        for (const KesUrlMatch &match : data->value(KesUrlType::Other))
            list.append(match.url);
    return list;
}

QStringList KesIntel::emails()
{
    QStringList list;
    // Only the URL's path is taken, which leaves out the scheme and any query such as a subject,
    // and percent escapes are decoded: "%2B" becomes "+".
    if (const auto data = extractedData())
        for (const KesUrlMatch &match : data->value(KesUrlType::Mail))
            list.append(match.url.path(QUrl::FullyDecoded));
    return list;
}

QStringList KesIntel::paths()
{
    QStringList list;
    if (const auto data = extractedData())
        for (const KesUrlMatch &match : data->value(KesUrlType::File))
            list.append(match.url.toLocalFile());
    return list;
}

// True when the text is exactly one web URL apart from surrounding white space.
bool KesIntel::isUrl()
{
    std::lock_guard lock(m_mutex);
    // This call also revalidates, so it must come before m_cachedIsUrl is read; otherwise an
    // answer for earlier text could be returned.
    const std::optional<KesExtractedUrls> data = extractedData();
    const QList<KesUrlMatch> web = data ? data->value(KesUrlType::Web) : QList<KesUrlMatch>();
    if (web.size() != 1)
        return false;
    if (!m_cachedIsUrl) {
        const QString string = text();
        static const QRegularExpression spaces(QStringLiteral("^(\\s*).*?(\\s*)$"),
                                               QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = spaces.match(string);
        const qsizetype leading = match.hasMatch() ? match.capturedLength(1) : 0;
        const qsizetype trailing = match.hasMatch() ? match.capturedLength(2) : 0;
        // With two leading spaces, a URL of 20 characters and a final newline, the size is 23: the
        // match must start at 2 and be 23 - 2 - 1 = 20 long. Any other word makes it shorter than
        // that.
        m_cachedIsUrl =
            web.first().location == leading && web.first().length == string.size() - leading - trailing;
    }
    return *m_cachedIsUrl;
}

QString KesIntel::htmlFromPlainText(const QString &text)
{
    // setPlainText() takes the text literally, so "<b>" comes out escaped rather than as markup.
    // The result is a complete HTML document, not a fragment.
    QTextDocument document;
    document.setPlainText(text);
    return document.toHtml();
}

void KesIntel::processHtml(const KesEventPtr &event)
{
    const QVariantMap captured = event->capturedData();
    // HTML from the application or from an earlier run is kept, so calling this twice changes
    // nothing.
    if (KesCapturedHtml(captured))
        return;
    // There are no web archives here: RTF comes first, then the plain string.
    const QVariant rtf = captured.value(platform::kPasteboardRtfType);
    // The RTF may be stored as bytes or as a string; both end up as bytes for the reader.
    const QByteArray rtfData =
        rtf.typeId() == QMetaType::QByteArray ? rtf.toByteArray() : rtf.toString().toUtf8();
    if (!rtfData.isEmpty()) {
        const KesRtfReader::Result read = KesRtfReader::read(rtfData);
        // RTF that cannot be read or holds no text falls through to the plain string.
        if (read.ok && !read.plainText.isEmpty()) {
            event->mergeCapturedData({{KesGeneratedHtmlType::Html, read.html},
                                      {KesGeneratedHtmlType::Source, platform::kPasteboardRtfType},
                                      {KesGeneratedHtmlType::Monospaced, read.monospaced}});
            return;
        }
    }
    const QString plain = captured.value(platform::kPasteboardPlainTextType).toString();
    if (plain.isEmpty())
        return;
    event->mergeCapturedData({{KesGeneratedHtmlType::Html, htmlFromPlainText(plain)},
                              {KesGeneratedHtmlType::Source, platform::kPasteboardPlainTextType},
                              {KesGeneratedHtmlType::Monospaced, false}});
}

// A yes makes richCaptureForEvent() ask for the plain text again along with the richer kinds.
bool KesIntel::shouldRecaptureText(const KesEventPtr &event)
{
    if (KesBrowserHelper::appIsBrowserGroup(event->app(), QStringLiteral("chromium")) ||
        KesBrowserHelper::appIsBrowserGroup(event->app(), QStringLiteral("firefox")))
        return true;
    // The toolkit's own name stands in for the node attribute of such web views.
    const XVUIElementRef webArea = event->enclosingWebArea();
    return webArea && webArea->attributeNames().contains(QStringLiteral("ChromeAXNodeId"));
}

void KesIntel::richCaptureForEvent(const KesEventPtr &event, bool html, bool rtf,
                                   std::function<void()> completion)
{
    // The kinds are bits: 1 for the text again, 2 for RTF, 4 for HTML. HTML wanted from a Chromium
    // browser gives 1 + 4 = 5; RTF and HTML from another application give 6.
    unsigned kinds = 0;
    if (shouldRecaptureText(event))
        kinds |= 1;
    if (rtf)
        kinds |= 2;
    if (html)
        kinds |= 4;
    const KesEvent::AsyncPasteboardGrabBlock grab = event->asyncPasteboardGrabBlock();
    // With no helper or nothing to ask for, the completion runs before this method returns, so
    // callers must be ready for that. It must not be empty on any path.
    if (!grab || kinds == 0) {
        completion();
        return;
    }
    // The block holds the event strongly, so the event outlives the grab. Merging comes first,
    // since processHtml() looks in the captured data for HTML or RTF that has just arrived.
    grab(kinds, [event, html, completion](const QVariantMap &captured) {
        event->mergeCapturedData(captured);
        if (html)
            processHtml(event);
        completion();
    });
}

// False stops the event. Overlong text is refused before a KesIntel exists, so such an event gets
// no intel from here; a suppressed one does.
bool KesIntelligence::analyzeEvent(const KesEventPtr &event)
{
    KesUrlExtractor::prepare();
    const qint64 maximum = KesConstants::integerNamed(QStringLiteral("MaxTextLength"));
    const qsizetype length = event->selectedText().size();
    if (length > maximum) {
        XVLogError(QStringLiteral("Too much text selected (%lu - maximum is %lu)."), quint64(length),
                   quint64(maximum));
        return false;
    }
    // The event owns the intel, while the intel refers back weakly; a strong reference both ways
    // would keep the two alive forever.
    auto intel = std::make_shared<KesIntel>(event);
    event->setIntel(intel);
    // The reason must be set before the flush below so that it is part of the flushed log.
    if (intel->suppress())
        event->log()->setFailReason(QStringLiteral("Suppress"));
    event->log()->flush(QStringLiteral("Intel"));
    return !intel->suppress();
}

std::optional<QString> KesCapturedHtml(const QVariantMap &captured)
{
    // The application's own HTML wins over HTML generated by processHtml().
    const QString html = captured.value(platform::kPasteboardHtmlType).toString();
    if (!html.isEmpty())
        return html;
    const QString generated = captured.value(KesGeneratedHtmlType::Html).toString();
    if (!generated.isEmpty())
        return generated;
    return std::nullopt;
}

bool KesCapturedHtmlIsFromPlainText(const QVariantMap &captured)
{
    // Captured HTML rules this out, because KesCapturedHtml() would then return that and not the
    // generated one, whatever source is recorded.
    return captured.value(platform::kPasteboardHtmlType).toString().isEmpty() &&
           captured.value(KesGeneratedHtmlType::Source).toString() == platform::kPasteboardPlainTextType;
}

bool KesCapturedHtmlIsFromMonospacedRtf(const QVariantMap &captured)
{
    // A missing monospaced entry reads as false.
    return captured.value(platform::kPasteboardHtmlType).toString().isEmpty() &&
           captured.value(KesGeneratedHtmlType::Source).toString() == platform::kPasteboardRtfType &&
           captured.value(KesGeneratedHtmlType::Monospaced).toBool();
}
