#include "Kes/shell/KesStatusItemDropHandler.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class KesStatusItemDropHandlerTest : public ::testing::Test {
protected:
    QList<QList<QUrl>> m_opened;
    QStringList m_snippets;
    KesStatusItemDropHandler m_handler{{
        [](const QUrl &url) { return url.toLocalFile().endsWith(".kestrixext"); },
        [this](const QList<QUrl> &urls) { m_opened.append(urls); },
        [](const QString &text) { return text.startsWith("# kestrix"); },
        [this](const QString &text) {
            m_snippets.append(text);
            return true;
        },
    }};

    static std::unique_ptr<QMimeData> drag(const QList<QUrl> &urls, const QString &text = {})
    {
        auto data = std::make_unique<QMimeData>();
        if (!urls.isEmpty())
            data->setUrls(urls);
        if (!text.isNull())
            data->setText(text);
        return data;
    }
};

const QUrl kExtension = QUrl::fromLocalFile("/tmp/a.kestrixext");
const QUrl kOther = QUrl::fromLocalFile("/tmp/notes.pdf");

TEST_F(KesStatusItemDropHandlerTest, AcceptsOpenableFilesOrSnippetText)
{
    const struct {
        const char *name;
        QList<QUrl> urls;
        QString text;
        Qt::DropAction action;
    } cases[] = {
        {"extension", {kExtension}, {}, Qt::CopyAction},
        {"unrelated file", {kOther}, {}, Qt::IgnoreAction},
        {"mixed files", {kOther, kExtension}, {}, Qt::CopyAction},
        {"snippet text", {}, "# kestrix\nname: x", Qt::CopyAction},
        {"other text", {}, "hello", Qt::IgnoreAction},
        {"empty text", {}, "", Qt::IgnoreAction},
        // With a file URL on board the text is never a snippet.
        {"unrelated file and snippet text", {kOther}, "# kestrix\n", Qt::IgnoreAction},
        // A web link is no file and does not stop the text.
        {"web link and snippet text", {QUrl("https://example.com")}, "# kestrix\n", Qt::CopyAction},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = drag(c.urls, c.text);
        EXPECT_EQ(m_handler.draggingEntered(*data), c.action);
        EXPECT_EQ(m_handler.isHighlighted(), c.action == Qt::CopyAction);
        m_handler.draggingExited();
        EXPECT_FALSE(m_handler.isHighlighted());
    }
}

TEST_F(KesStatusItemDropHandlerTest, DropsOpenOnlyWhatTheProgramCanOpen)
{
    EXPECT_TRUE(m_handler.performDragOperation(*drag({kOther, kExtension}, "# kestrix\n")));
    EXPECT_EQ(m_opened, QList<QList<QUrl>>{{kExtension}});
    EXPECT_TRUE(m_snippets.isEmpty()) << "files win over text";

    EXPECT_TRUE(m_handler.performDragOperation(*drag({}, "# kestrix\nsnippet")));
    EXPECT_EQ(m_snippets, QStringList{"# kestrix\nsnippet"});

    EXPECT_FALSE(m_handler.performDragOperation(*drag({kOther}, "# kestrix\n")));
    EXPECT_FALSE(m_handler.performDragOperation(*drag({}, "plain")));
    EXPECT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_snippets.size(), 1);
}

} // namespace
