#pragma once

// The text browser of the release notes: it loads no resource of any kind (no image, no stylesheet, no
// local file), follows no link itself and hands only http and https links to the opener. The refusal
// sits in the document as well as in the browser: a document whose browser answers nothing reads local
// files itself.

#include <QList>
#include <QTextBrowser>
#include <QUrl>

#include <functional>

class KesReleaseNotesBrowser final : public QTextBrowser {
public:
    using Opener = std::function<void(const QUrl &)>;

    /// An empty opener takes the user's browser.
    explicit KesReleaseNotesBrowser(Opener opener = {}, QWidget *parent = nullptr);

    /// Every resource the document asked for (and was refused), for the logs and the tests.
    const QList<QUrl> &refusedResources() const { return m_refusedResources; }
    QVariant loadResource(int type, const QUrl &name) override;
    void noteRefusedResource(const QUrl &name) { m_refusedResources.append(name); }

private:
    void linkActivated(const QUrl &url);

    Opener m_opener;
    QList<QUrl> m_refusedResources;
};
