/*
 * Shows HTML release notes while refusing whatever they ask to load. A request that reaches the
 * document or the browser is recorded in one shared list and answered with an invalid QVariant.
 * Clicks arrive through anchorClicked, and linkActivated decides whether they go further.
 */
#include "Kes/updates/KesReleaseNotesBrowser.h"

#include "Kes/capture/KesBrowserHelper.h"
#include "XVKit/XVLog.h"

#include <QTextDocument>

namespace {

class RefusingDocument final : public QTextDocument {
public:
    explicit RefusingDocument(KesReleaseNotesBrowser *browser) : QTextDocument(browser), m_browser(browser) {}

protected:
    QVariant loadResource(int, const QUrl &name) override
    {
        m_browser->noteRefusedResource(name);
        return QVariant();
    }

private:
    KesReleaseNotesBrowser *m_browser;
};

} // namespace

KesReleaseNotesBrowser::KesReleaseNotesBrowser(Opener opener, QWidget *parent)
    : QTextBrowser(parent), m_opener(std::move(opener))
{
    setDocument(new RefusingDocument(this));
    // With opening turned off, QTextBrowser still emits anchorClicked but does not navigate.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    connect(this, &QTextBrowser::anchorClicked, this, &KesReleaseNotesBrowser::linkActivated);
}

QVariant KesReleaseNotesBrowser::loadResource(int, const QUrl &name)
{
    // The notes come from an unsigned feed: nothing they name is fetched, read or shown.
    m_refusedResources.append(name);
    return QVariant();
}

void KesReleaseNotesBrowser::linkActivated(const QUrl &url)
{
    if (url.scheme() != u"http" && url.scheme() != u"https") {
        XVLogError(QStringLiteral("Release notes link not opened: %@"), url.toString());
        return;
    }
    if (m_opener)
        m_opener(url);
    else
        KesBrowserHelper::openUrl(url);
}
