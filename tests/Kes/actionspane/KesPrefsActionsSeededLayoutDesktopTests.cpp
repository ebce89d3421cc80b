// The Actions pane of the built Kestrix over a layout written into its fresh home before it starts: an
// action, an open and a closed folder, a section break, a page break, the separator holding the
// insertion point and a switched-off action. What the rows say on the accessibility bus, where they lie,
// and how the switched-off one is drawn; the screen is left in artefacts/ beside the test binary.

#include "Kes/shell/core/KesStoreModel.h"
#include "Kes/shell/core/KesdLayoutItem.h"
#include "Platform/store/DecimalNumber.h"
#include "Platform/store/ObjectContext.h"
#include "Platform/store/PersistentContainer.h"
#include "XVKit/XVUIElement.h"
#include "support/KestrixProcess.h"
#include "support/RoadSupport.h"
#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

/// The list's rows on the accessibility bus, top to bottom: the cells on screen in the settings window
/// (the other panes' pop-up lists have cells too, hidden).
QList<XVUIElementRef> cells(qint64 pid)
{
    QList<XVUIElementRef> found;
    const QRectF window = kestest::settingsWindowFrame();
    const auto visit = [&](const XVUIElementRef &e, unsigned, const unsigned *, bool *) {
        if (e->role() == QLatin1String("AXCell") && !e->frame().isEmpty() && window.contains(e->frame()))
            found.append(e);
    };
    if (const XVUIElementRef app = XVUIElement::applicationElementForPid(qint32(pid)))
        app->enumerateDescendentsToDepth(16, visit);
    std::sort(found.begin(), found.end(), [](const XVUIElementRef &a, const XVUIElementRef &b) {
        return a->frame().top() < b->frame().top();
    });
    return found;
}

QStringList titles(const QList<XVUIElementRef> &rows)
{
    QStringList names;
    for (const XVUIElementRef &row : rows)
        names.append(row->title());
    return names;
}

/// The darkest grey of the screen's pixels in the rectangle (the text of a row on a light list).
int darkest(const QImage &screen, const QRect &rect)
{
    int least = 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            least = std::min(least, qGray(screen.pixel(x, y)));
    return least;
}

class KesPrefsActionsSeededLayoutDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        ASSERT_TRUE(QFileInfo(kestest::KestrixProcess::programPath()).isExecutable())
            << "build Kestrix first";
        ASSERT_TRUE(QDir().mkpath(m_kestrix.dataFolder() + s("/Kestrix/Data")));
    }
    void TearDown() override
    {
        m_kestrix.stop(10000);
        if (HasFailure())
            std::cerr << m_kestrix.output().toStdString() << std::endl;
    }

    /// Copy; Tools { Search; Paste, switched off }; a section break; Archive { Look Up }; a page break;
    /// Cut; the separator below which new actions go; Spelling. Paste and Spelling have an icon of the
    /// user's (the built-in actions have none of their own).
    void writeLayout()
    {
        auto container = std::make_shared<platform::PersistentContainer>(
            s("Kestrix"), KesStoreModel::modelNamed(s("Kestrix")));
        container->setPersistentStoreDescription(
            platform::StoreDescription::file(m_kestrix.dataFolder() + s("/Kestrix/Data/Kestrix.sqlite")));
        KesErrorPtr error;
        ASSERT_TRUE(container->loadPersistentStores(&error)) << error->description().toStdString();
        const auto context = container->viewContext();
        const auto add = [&](const char *identifier, qint32 kind, const char *provider, const char *sortKey,
                             const std::shared_ptr<KesdLayoutItem> &parent = nullptr) {
            auto row = context->insert<KesdLayoutItem>();
            row->setIdentifier(s(identifier));
            row->setKind(kind);
            if (provider)
                row->setProviderIdentifier(s(provider));
            row->setEnabled(true);
            row->setCanonical(kind == 1);
            row->setSortKey(*platform::DecimalNumber::fromString(s(sortKey)));
            if (parent)
                row->setParent(parent);
            return row;
        };
        add("copy", 1, "app.kestrix.builtin.copy", "1000");
        auto tools = add("tools", 2, nullptr, "2000");
        tools->setName(s("Tools"));
        add("search", 1, "app.kestrix.builtin.search", "1000", tools);
        auto paste = add("paste", 1, "app.kestrix.builtin.paste", "2000", tools);
        paste->setEnabled(false);
        paste->setIcon(s("symbol:star.fill"));
        add("section", 3, nullptr, "3000");
        auto archive = add("archive", 2, nullptr, "4000");
        archive->setName(s("Archive"));
        add("lookup", 1, "app.kestrix.builtin.lookup", "1000", archive);
        add("page", 3, "app.kestrix.separator.pagebreak", "5000");
        add("cut", 1, "app.kestrix.builtin.cut", "6000");
        add("insertion", 3, "app.kestrix.separator.insert-below", "7000");
        add("spelling", 1, "app.kestrix.builtin.spelling", "8000")->setIcon(s("symbol:star.fill"));
        ASSERT_TRUE(context->save(&error)) << error->description().toStdString();
        container->removePersistentStores();
    }

    kestest::KestrixProcess m_kestrix;
};

TEST_F(KesPrefsActionsSeededLayoutDesktop, FoldersSeparatorsAndASwitchedOffActionShowAsTheUserLeftThem)
{
    writeLayout();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(m_kestrix.start());
    ASSERT_TRUE(m_kestrix.waitUntilReady()) << m_kestrix.output().toStdString();
    ASSERT_TRUE(kestest::showSettings(s("Actions"))) << m_kestrix.output().toStdString();
    ASSERT_TRUE(kestest::pumpUntil([] { return kestest::settingsWindowFrame().height() >= 300; }, 8000));
    kestest::moveTo(QPointF(2, 2));

    // Every folder starts closed.
    const qint64 pid = m_kestrix.pid();
    const QStringList closed{s("Copy"),
                             s("Tools"),
                             s("Section Break"),
                             s("Archive"),
                             s("Page Break"),
                             s("Cut"),
                             s("Section Break, new actions inserted below"),
                             s("Spelling")};
    EXPECT_TRUE(kestest::pumpUntil([&] { return titles(cells(pid)) == closed; }, 8000))
        << titles(cells(pid)).join(s(" | ")).toStdString();

    // Tools opened from the keyboard: its two actions show under it, one level in.
    const QList<XVUIElementRef> before = cells(pid);
    ASSERT_EQ(before.size(), closed.size());
    kestest::clickElement(before[1]);
    kestest::pumpFor(300);
    kestest::xdotool({s("key"), s("--clearmodifiers"), s("Right")});
    const QStringList open{
        s("Copy"),       s("Tools"),         s("Search"),
        s("Paste"),      s("Section Break"), s("Archive"),
        s("Page Break"), s("Cut"),           s("Section Break, new actions inserted below"),
        s("Spelling")};
    ASSERT_TRUE(kestest::pumpUntil([&] { return titles(cells(pid)) == open; }, 5000))
        << titles(cells(pid)).join(s(" | ")).toStdString();
    const QList<XVUIElementRef> rows = cells(pid);
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]->title().toStdString());
        EXPECT_EQ(qRound(rows[i]->frame().height()), 24) << "every row is 24 points high";
        if (i > 0) {
            EXPECT_EQ(qRound(rows[i]->frame().top() - rows[i - 1]->frame().top()), 24) << "rows follow on";
        }
    }
    EXPECT_EQ(qRound(rows[2]->frame().left() - rows[1]->frame().left()), 24) << "Search sits one level in";
    EXPECT_EQ(rows[3]->frame().left(), rows[2]->frame().left());
    EXPECT_EQ(rows[4]->frame().left(), rows[1]->frame().left());

    // Move the selection off the rows to compare, then look: the switched-off Paste is drawn paler than
    // Search, and the screenshot shows the separators' line and captions.
    kestest::clickElement(rows[0]);
    kestest::pumpFor(500);
    const QRect frame = kestest::settingsWindowFrame().toRect();
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString path = kestest::saveScreenshot(s("actions-pane-seeded-layout"));
    std::cerr << "screenshot: " << path.toStdString() << std::endl;
    const auto textOf = [&](const XVUIElementRef &row) {
        const QRect cell = row->frame().toRect();
        // The name, right of the icon, on the row's middle.
        return QRect(cell.left() + 26, cell.top() + 4, 40, cell.height() - 8).intersected(frame);
    };
    const int search = darkest(screen, textOf(rows[2]));
    const int paste = darkest(screen, textOf(rows[3]));
    EXPECT_LT(search, 90) << "Search's name is in the label colour";
    EXPECT_GT(paste, search + 40) << "Paste's name is in the paler secondary colour";
    const auto iconOf = [&](const XVUIElementRef &row) {
        const QRect cell = row->frame().toRect();
        return QRect(cell.left(), cell.top() + 3, 20, cell.height() - 6).intersected(frame);
    };
    const int folderIcon = darkest(screen, iconOf(rows[1]));
    const int starIcon = darkest(screen, iconOf(rows[9]));
    EXPECT_LT(starIcon, 90) << "Spelling's own icon is in the label colour";
    EXPECT_GT(folderIcon, starIcon + 40) << "a folder's icon is in the paler secondary colour";
    EXPECT_LT(folderIcon, 200) << "a folder shows its icon";
    EXPECT_GT(darkest(screen, iconOf(rows[3])), starIcon + 80) << "the switched-off Paste's icon is faint";
}

} // namespace
