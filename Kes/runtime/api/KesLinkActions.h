#pragma once

// The working functions behind `kestrix.openUrl` and `kestrix.openTemplateUrl`: a URL from a script value
// (a string, or an object with "url" or "href"), opened through the browser helper in the browser the user
// works in, a chosen application, or the system's handler; and search templates filled with the encoded
// query. A file URL that would run a program (a program, a script, a desktop entry) is refused unless the
// extension has the 'script' entitlement: running programs is what that entitlement grants.

#include "Platform/javascript/JSValue.h"

#include <QHash>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class KesEvent;
class KesMethodsWrapper;

class KesLinkActions {
public:
    KesLinkActions() = delete;

    /// The URL of a string, of a dictionary's non-empty "url", or of its "href" (with "+" as "%20"); none
    /// for anything else, an empty text, or a text that does not parse.
    static std::optional<QUrl> urlFromValue(const QVariant &value);
    /// A URL that can be opened: it has a scheme, and a web URL has a host.
    static bool isOpenableUrl(const std::optional<QUrl> &url);
    /// Throws for an unusable URL; the promise settles with the browser helper's answer.
    static platform::JSValue openUrl(const std::shared_ptr<KesEvent> &event, const QVariant &url,
                                     const QVariantMap &options);
    /// Fills "***", "{kestrix text}" and "{kestrix option <id>}" and opens the result through the methods
    /// object (whose guard and log the nested calls pass again).
    static platform::JSValue openTemplateUrl(const KesMethodsWrapper &methods, const QVariant &urlTemplate,
                                             const QVariant &query, const QVariantMap &options);
    /// "{kestrix option <id>}" for each entry, with the value's text form through the transform.
    static QHash<QString, QString>
    optionPlaceholderReplacements(const QVariantMap &optionValues,
                                  const std::function<QString(const QString &)> &transform);
    /// The text percent-encoded for a query (the reserved characters too); "+" for spaces with plus.
    static QString encodeQuery(const QString &text, bool plus);
};
