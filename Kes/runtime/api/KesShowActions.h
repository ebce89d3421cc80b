#pragma once

// The show family of `kestrix` (showText, showContent) on the main thread: the alternates (copy or paste
// in place of showing), then the text either as one transient action node, which pastes it when pressed
// where the target can paste and the script or the option key asks for that, or in the large-type window.

#include <QString>
#include <QVariantMap>

class KesMethodsWrapper;

class KesShowActions {
public:
    KesShowActions() = delete;

    /// Main thread, inside the frame of the call.
    static void showContent(const KesMethodsWrapper &methods, const QVariantMap &content,
                            const QVariantMap &options);
    /// One line of the text: trimmed, white space runs as one space, cut to the configuration's
    /// "PreviewLength" with "…".
    static QString squashString(const QString &text);
    static QString squashString(const QString &text, qint64 previewLength);
};
