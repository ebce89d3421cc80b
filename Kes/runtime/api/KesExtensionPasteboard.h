#pragma once

// The script global `pasteboard`: the general clipboard as plain text (`text`) or as typed content
// (`content`: "public.utf8-plain-text", "public.html", "public.rtf"). One shared instance without state;
// every read and write goes through the clipboard helper, synchronously on its queue, in every phase.

#include "Platform/javascript/JSContext.h"
#include "Platform/javascript/JSNativeClass.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class KesPasteboardHelper;

class KesExtensionPasteboard {
public:
    static const std::shared_ptr<KesExtensionPasteboard> &sharedInstance();
    static platform::JSNativeClassPtr nativeClass();
    /// Sets the global `pasteboard` (read-only) to the shared instance's wrapper.
    static void extend(const platform::JSContextPtr &context);

    /// The three types `content` reads and writes.
    static const QStringList &contentTypes();

    /// "" when the clipboard holds no text.
    static QString text();
    /// Replaces the clipboard with one item holding the text as plain text.
    static void setText(const QString &text);
    /// Each of the content types the clipboard holds as text, with its text.
    static QVariantMap content();
    /// Writes one item with the entries of the content types (strings as text, data as data); other
    /// entries are dropped and nothing is written when none is left. Whether something was written.
    static bool setContent(const QVariantMap &content);

    /// The clipboard helper the global acts through: the program's shared one unless a test installs its
    /// own (empty restores the shared one).
    static std::shared_ptr<KesPasteboardHelper> helper();
    static void setHelper(std::shared_ptr<KesPasteboardHelper> helper);

    KesExtensionPasteboard() = default;
    KesExtensionPasteboard(const KesExtensionPasteboard &) = delete;
    KesExtensionPasteboard &operator=(const KesExtensionPasteboard &) = delete;
};
