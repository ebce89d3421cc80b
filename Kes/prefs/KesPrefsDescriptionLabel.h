#pragma once

// The description under an option row. Descriptions come from extensions' configurations, so links are
// made only for web addresses: [text](target) whose target is an http or https URL with a host, and
// plain addresses written out with their scheme; anything else stays the plain text as written. The
// label wraps to its width, opens a link on a click, offers the link menu on a right-click and shows the
// pointing hand over links.

#include <QTextDocument>
#include <QUrl>
#include <QWidget>

class KesPrefsDescriptionLabel : public QWidget {
    Q_OBJECT
public:
    explicit KesPrefsDescriptionLabel(const QString &descriptionText, QWidget *parent = nullptr);

    /// The styled text: plain runs in the secondary label colour, links underlined in the link colour.
    QTextDocument *document() { return &m_document; }
    QString plainText() const { return m_document.toPlainText(); }
    /// The link under the point, or none.
    QUrl linkURLAtPoint(const QPointF &point) const;

    /// The URL when its scheme is http or https and it has a host; else an empty URL.
    static QUrl allowedLinkURL(const QUrl &url);
    /// allowedLinkURL, and only when the matched text itself begins with the scheme.
    static QUrl allowedDetectedLinkURL(const QUrl &url, const QString &matchedText);
    /// Each run of the description: its text and its link (empty for plain text).
    struct Run {
        QString text;
        QUrl url;
        bool operator==(const Run &other) const = default;
    };
    static QList<Run> descriptionRuns(const QString &descriptionText);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildDocument();

    QList<Run> m_runs;
    mutable QTextDocument m_document;
    QUrl m_pressedLink;
};
