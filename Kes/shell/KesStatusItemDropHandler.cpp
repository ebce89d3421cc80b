#include "Kes/shell/KesStatusItemDropHandler.h"

KesStatusItemDropHandler::KesStatusItemDropHandler(Callbacks callbacks) : m_callbacks(std::move(callbacks)) {}

QList<QUrl> KesStatusItemDropHandler::acceptableURLsForDrag(const QMimeData &drag) const
{
    QList<QUrl> accepted;
    if (!drag.hasUrls())
        return accepted;
    for (const QUrl &url : drag.urls()) {
        if (url.isLocalFile() && m_callbacks.canOpenFileURL && m_callbacks.canOpenFileURL(url))
            accepted.append(url);
    }
    return accepted;
}

std::optional<QString> KesStatusItemDropHandler::snippetTextForDrag(const QMimeData &drag) const
{
    if (drag.hasUrls()) {
        for (const QUrl &url : drag.urls()) {
            if (url.isLocalFile())
                return std::nullopt;
        }
    }
    if (!drag.hasText())
        return std::nullopt;
    const QString text = drag.text();
    if (text.isEmpty() || !m_callbacks.isCandidateSnippetText || !m_callbacks.isCandidateSnippetText(text))
        return std::nullopt;
    return text;
}

Qt::DropAction KesStatusItemDropHandler::draggingEntered(const QMimeData &drag)
{
    if (acceptableURLsForDrag(drag).isEmpty() && !snippetTextForDrag(drag))
        return Qt::IgnoreAction;
    m_highlighted = true;
    return Qt::CopyAction;
}

void KesStatusItemDropHandler::draggingExited()
{
    m_highlighted = false;
}

void KesStatusItemDropHandler::draggingEnded()
{
    m_highlighted = false;
}

bool KesStatusItemDropHandler::performDragOperation(const QMimeData &drag)
{
    const QList<QUrl> urls = acceptableURLsForDrag(drag);
    if (!urls.isEmpty()) {
        if (m_callbacks.openURLs)
            m_callbacks.openURLs(urls);
        return true;
    }
    if (const std::optional<QString> text = snippetTextForDrag(drag)) {
        if (m_callbacks.installExtensionFromSnippetText)
            m_callbacks.installExtensionFromSnippetText(*text);
        return true;
    }
    return false;
}
