#pragma once

// The clickable link of the settings screens: a small accent-coloured label, optionally led by a symbol,
// that runs its block on a click (on the release) under a pointing-hand cursor, or on Space or Return
// once Tab has given it the focus. A link that stands for a URL offers a context menu with the address,
// "Open Link" and "Copy"; any view may show that menu for a URL of its own (contextMenuForURL).

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QMenu;

class KesLinkView : public QWidget {
    Q_OBJECT
public:
    using Block = std::function<void()>;
    using UrlOpener = std::function<void(const QUrl &url)>;

    KesLinkView(const QString &text, const QString &symbolName, Block block, QWidget *parent = nullptr);
    /// Opens the URL in the user's browser on a click.
    KesLinkView(const QString &text, const QString &symbolName, const QUrl &url, QWidget *parent = nullptr);

    Block block() const { return m_block; }
    void setBlock(Block block) { m_block = std::move(block); }
    QUrl url() const { return m_url; }
    QLabel *label() const { return m_label; }

    /// The address (disabled), a separator, "Open Link" and "Copy".
    static std::unique_ptr<QMenu> contextMenuForURL(const QUrl &url);
    /// Opens the URL in the user's browser, bringing it forward.
    static void openLink(const QUrl &url);
    /// One clipboard item holding the URL's text as plain text.
    static void copyLink(const QUrl &url);
    /// Replaces what opens links (an empty opener restores the browser).
    static void setUrlOpenerForTesting(UrlOpener opener);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    Block m_block;
    QUrl m_url;
    QLabel *m_label;
};
