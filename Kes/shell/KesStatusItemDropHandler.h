#pragma once

// What a drop on the program's icon does: extension and configuration files open as when opened with
// the program, and extension snippet text installs, but only when the drag carries no file at all. A
// tray icon accepts no drops, so the settings window feeds its drops through this class.

#include <QList>
#include <QMimeData>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class KesStatusItemDropHandler {
public:
    struct Callbacks {
        std::function<bool(const QUrl &)> canOpenFileURL;
        std::function<void(const QList<QUrl> &)> openURLs;
        std::function<bool(const QString &)> isCandidateSnippetText;
        std::function<bool(const QString &)> installExtensionFromSnippetText;
    };

    explicit KesStatusItemDropHandler(Callbacks callbacks);

    /// The drag's file URLs that the program can open, in the drag's order.
    QList<QUrl> acceptableURLsForDrag(const QMimeData &drag) const;
    /// The drag's text when it carries no file URL, is not empty and looks like a snippet.
    std::optional<QString> snippetTextForDrag(const QMimeData &drag) const;

    /// Qt::CopyAction (and the icon highlighted) for a drag it would take; Qt::IgnoreAction otherwise.
    Qt::DropAction draggingEntered(const QMimeData &drag);
    void draggingExited();
    void draggingEnded();
    bool performDragOperation(const QMimeData &drag);

    bool isHighlighted() const { return m_highlighted; }

private:
    Callbacks m_callbacks;
    bool m_highlighted = false;
};
