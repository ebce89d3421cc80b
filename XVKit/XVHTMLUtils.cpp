#include "XVKit/XVHTMLUtils.h"

#include "XVKit/XVLog.h"
#include "XVKit/XVRegexUtils.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

bool hasName(const xmlNode *node, const char *name)
{
    return node->name && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

// The content of the first "href" attribute that has a value node; nullptr when there is none or when
// that first one's content cannot be read (later ones are not consulted).
const xmlChar *anchorAddress(const xmlNode *anchor)
{
    for (const xmlAttr *attribute = anchor->properties; attribute; attribute = attribute->next) {
        if (attribute->name && std::strcmp(reinterpret_cast<const char *>(attribute->name), "href") == 0 &&
            attribute->children)
            return attribute->children->content;
    }
    return nullptr;
}

struct Anchor {
    std::optional<QString> href;
    qsizetype textStart = 0;
    qsizetype textEnd = 0;
};

} // namespace

QList<QVariantMap> XVHTMLUtils::extractLinks(const QString &html)
{
    QList<QVariantMap> links;
    if (html.isEmpty())
        return links;

    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });

    const QByteArray bytes = html.toUtf8();
    // The parser's lengths are ints; a longer text cannot be parsed.
    htmlDocPtr doc = bytes.size() > INT_MAX
                         ? nullptr
                         : htmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                                          HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    if (!doc) {
        XVLogError("Failed to create parser");
        return links;
    }

    // One pass in document order, without recursion: a deeply nested page must not exhaust the stack.
    // All text is gathered into one buffer and each anchor notes where its text starts and ends, so
    // anchors inside anchors cost no second pass over their contents.
    QByteArray text;
    std::vector<Anchor> anchors;
    std::vector<size_t> openAnchors;
    const xmlNode *stop = reinterpret_cast<const xmlNode *>(doc);
    const xmlNode *node = xmlDocGetRootElement(doc);
    while (node) {
        bool descend = false;
        if (node->type == XML_TEXT_NODE) {
            if (node->content)
                text.append(reinterpret_cast<const char *>(node->content));
        } else if (node->type == XML_ELEMENT_NODE) {
            if (hasName(node, "a")) {
                const xmlChar *address = anchorAddress(node);
                openAnchors.push_back(anchors.size());
                Anchor anchor{std::nullopt, text.size(), text.size()};
                if (address)
                    anchor.href = QString::fromUtf8(reinterpret_cast<const char *>(address));
                anchors.push_back(std::move(anchor));
            }
            // Only elements: other nodes' children (entity references) are not part of this tree.
            descend = node->children != nullptr;
        }
        if (descend) {
            node = node->children;
            continue;
        }
        // Leave this node and every ancestor whose last child it ends, then go on to the next sibling.
        while (node) {
            if (node->type == XML_ELEMENT_NODE && hasName(node, "a")) {
                anchors[openAnchors.back()].textEnd = text.size();
                openAnchors.pop_back();
            }
            if (node->next) {
                node = node->next;
                break;
            }
            node = node->parent;
            if (node == stop)
                node = nullptr;
        }
    }
    xmlFreeDoc(doc);

    for (const Anchor &anchor : anchors) {
        if (!anchor.href || anchor.textEnd == anchor.textStart)
            continue;
        links.append(QVariantMap{
            {XVHTMLLinkHrefKey, *anchor.href},
            {XVHTMLLinkTextKey,
             QString::fromUtf8(text.constData() + anchor.textStart, anchor.textEnd - anchor.textStart)},
        });
    }
    return links;
}

bool XVHTMLUtils::urlstrHasScheme(const QString &urlString)
{
    return xv_isMatchedByRegex(urlString, QStringLiteral("^[a-z0-9+.\\-]+:"));
}
