/*
 * Turns untrusted HTML into a reduced document for display. The text is parsed into a libxml2
 * tree, the tree is walked once with an explicit stack, and what remains is written back as HTML.
 * At each kept element the walk first cleans the attributes, then adds the version class, then
 * fills in a date, and only then queues the children. The helpers change the nodes in place, so
 * their order matters.
 */
#include "Kes/updates/KesReleaseNotesHtml.h"

#include "XVKit/XVLog.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <mutex>
#include <vector>

namespace {

// Matched by lower-case name. The whole subtree goes with the element, so text inside a removed
// form or button is lost too.
const QSet<QByteArray> kRemovedElements{
    "script", "style",   "iframe", "frame", "frameset", "object",   "embed",  "applet",   "link",
    "meta",   "base",    "img",    "image", "svg",      "math",     "video",  "audio",    "source",
    "track",  "picture", "form",   "input", "button",   "textarea", "select", "noscript", "template"};
const QSet<QByteArray> kRemovedAttributes{"src",        "srcset", "style",  "background", "poster", "action",
                                          "formaction", "data",   "lowsrc", "dynsrc",     "xmlns"};

QByteArray nameOf(const xmlNode *node)
{
    return QByteArray(reinterpret_cast<const char *>(node->name)).toLower();
}

QString propertyOf(xmlNode *node, const char *name)
{
    // xmlGetProp returns a copy that belongs to the caller, hence the xmlFree below.
    xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    if (!value)
        return QString();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(value));
    xmlFree(value);
    return text;
}

void setProperty(xmlNode *node, const char *name, const QString &value)
{
    // The temporary UTF-8 array lives until the end of this full expression, and libxml2 copies
    // the value before then.
    xmlSetProp(node, reinterpret_cast<const xmlChar *>(name),
               reinterpret_cast<const xmlChar *>(value.toUtf8().constData()));
}

void sanitiseAttributes(xmlNode *node)
{
    for (xmlAttr *attribute = node->properties; attribute;) {
        // Read before the removal, because xmlRemoveProp frees the attribute.
        xmlAttr *next = attribute->next;
        const QByteArray name = QByteArray(reinterpret_cast<const char *>(attribute->name)).toLower();
        if (name.startsWith("on") || kRemovedAttributes.contains(name))
            xmlRemoveProp(attribute);
        attribute = next;
    }
    if (nameOf(node) == "a") {
        const QString href = propertyOf(node, "href").trimmed();
        // Without a colon, section() returns the whole text, so a relative link named "http" would
        // look like a scheme; the contains() test below rules that out. "javascript:x" and
        // "notes.html" both lose their href, and the link text stays.
        const QString scheme = href.section(u':', 0, 0).toLower();
        // Relative links have no page to be relative to; only web addresses go anywhere.
        if (!href.isEmpty() && !(href.contains(u':') && (scheme == u"http" || scheme == u"https")))
            xmlUnsetProp(node, reinterpret_cast<const xmlChar *>("href"));
    }
}

void markVersion(xmlNode *node, qint64 buildNumber)
{
    const QString version = propertyOf(node, "data-kes-version").trimmed();
    if (version.isEmpty() || buildNumber <= 0)
        return;
    bool ok = false;
    // The whole text must be a number: "121" counts, while "1.2" leaves the element unmarked. With
    // build 120 running, "121" is newer, "120" installed and "119" older.
    const qint64 number = version.toLongLong(&ok);
    if (!ok)
        return;
    const QString mark = number == buildNumber  ? KesReleaseNotesHtml::InstalledVersionClass
                         : number > buildNumber ? KesReleaseNotesHtml::NewerVersionClass
                                                : KesReleaseNotesHtml::OlderVersionClass;
    const QString classes = propertyOf(node, "class").trimmed();
    // The mark is added to the classes already there: "note" becomes "note kes-newer-version".
    setProperty(node, "class", classes.isEmpty() ? mark : classes + u' ' + mark);
}

void writeDate(xmlNode *node, const QLocale &locale)
{
    const QString formatted = KesReleaseNotesHtml::formattedDate(propertyOf(node, "data-date"), locale);
    if (formatted.isEmpty())
        return;
    // The old children are freed here, so this must happen before the walk queues them; otherwise
    // the stack would hold dangling pointers.
    xmlNodeSetContent(node, nullptr);
    xmlNodeAddContent(node, reinterpret_cast<const xmlChar *>(formatted.toUtf8().constData()));
}

} // namespace

QString KesReleaseNotesHtml::formattedDate(const QString &isoText, const QLocale &locale)
{
    const QString text = isoText.trimmed();
    if (text.isEmpty())
        return QString();
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid())
            return QString();
        date = QDateTime(day, QTime(0, 0), Qt::UTC);
    }
    // The day is taken after conversion to UTC: "2024-03-05T23:30:00-05:00" is 04:30 on the next
    // day there, so it reads "Mar 6, 2024".
    return locale.toString(date.toUTC().date(), QStringLiteral("MMM d, yyyy"));
}

QString KesReleaseNotesHtml::preprocess(const QString &html, qint64 runningBuildNumber, const QLocale &locale)
{
    if (html.trimmed().isEmpty())
        return QString();
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    const QByteArray bytes = html.toUtf8();
    // htmlReadMemory takes an int length, so larger input is treated like a parse failure instead
    // of being cut by the cast.
    htmlDocPtr doc = bytes.size() > INT_MAX
                         ? nullptr
                         : htmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                                          HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    if (!doc) {
        XVLogError(QStringLiteral("Failed to parse release notes"));
        return QString();
    }
    // Without recursion, so that deeply nested notes cannot exhaust the stack.
    std::vector<xmlNode *> pending;
    for (xmlNode *child = doc->children; child; child = child->next)
        pending.push_back(child);
    while (!pending.empty()) {
        xmlNode *node = pending.back();
        pending.pop_back();
        if (node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE || node->type == XML_DTD_NODE) {
            // A node must be unlinked before it is freed, or its parent and siblings would still
            // point to it. Its own siblings are already on the stack, so the walk goes on.
            xmlUnlinkNode(node);
            xmlFreeNode(node);
            continue;
        }
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (kRemovedElements.contains(nameOf(node))) {
            xmlUnlinkNode(node);
            xmlFreeNode(node);
            continue;
        }
        sanitiseAttributes(node);
        markVersion(node, runningBuildNumber);
        if (nameOf(node) == "span" && xmlHasProp(node, reinterpret_cast<const xmlChar *>("data-date")))
            writeDate(node, locale);
        // Children are queued only for kept elements, so nothing below a freed node is visited.
        for (xmlNode *child = node->children; child; child = child->next)
            pending.push_back(child);
    }
    xmlChar *out = nullptr;
    int size = 0;
    htmlDocDumpMemoryFormat(doc, &out, &size, 0);
    const QString result = QString::fromUtf8(reinterpret_cast<const char *>(out), size);
    xmlFree(out);
    xmlFreeDoc(doc);
    return result;
}
