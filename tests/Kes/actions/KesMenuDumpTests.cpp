// The menu the program builds for a layout of the eight built-in actions, through the store, the
// coordinator and the builder, against a committed dump (tests/Kes/actions/golden/builtins-menu.txt).
// KES_UPDATE_GOLDEN=1 rewrites the file instead; look at the difference before committing it.

#include "Kes/actions/KesMenuBuilder.h"
#include "Kes/actions/KesMenuDump.h"
#include "Kes/actions/core/KesMenuSubmenu.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/layout/KesActionsCoordinator.h"
#include "Kes/layout/KesSeparatorFlags.h"
#include "../layout/KesFakeProviders.h"
#include "../layout/KesLayoutTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

// Stores a layout that mixes a renamed item, two kinds of break, a folder, a disabled item,
// another presentation mode and an identifier without a provider, then compares the menu built
// from it as one text. Fake providers answer for the built-in actions, two of them with nodes of
// their own making and one from another thread. The rows are saved before the coordinator and the
// builder run over the store. The fixture's bundle is a member, so it is in place for the whole
// test.
class KesMenuDumpTest : public KesLayoutStoreTest {
protected:
    // The build's resources, so that the user's icon specifiers parse.
    platform::ScopedMainBundle m_resources{std::make_shared<platform::FakeBundle>(
        QVariantMap{{QStringLiteral("HVAppInfoProviderClass"), KesAppInfo::className()}},
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kestrix"))};
};

// The name only completes the identifier, while the title is what the menu shows: "openlink"
// becomes app.kestrix.builtin.openlink with the title "Open Link".
std::shared_ptr<FakeProvider> builtIn(const QString &name, const QString &title, const QString &symbol)
{
    return std::make_shared<FakeProvider>("app.kestrix.builtin." + name, title, symbolIcon(symbol));
}

TEST_F(KesMenuDumpTest, TheBuiltInsMenuMatchesTheCommittedDump)
{
    const auto spelling = builtIn("spelling", "Spelling", "textformat.abc");
    const auto search = builtIn("search", "Search", "magnifyingglass");
    const auto openlink = builtIn("openlink", "Open Link", "link");
    const auto cut = builtIn("cut", "Cut", "scissors");
    const auto copy = builtIn("copy", "Copy", "doc.on.doc");
    const auto paste = builtIn("paste", "Paste", "doc.on.clipboard");
    const auto revealfile = builtIn("revealfile", "Reveal File", "folder");
    const auto lookup = builtIn("lookup", "Look Up", "book");
    // Spelling offers its suggestions as a submenu that fills in when opened.
    spelling->answer = [](const FakeProvider &p, const KesResolvedActionItemPtr &, const KesEventPtr &,
                          KesActionProvider::MenuNodesCompletion completion) {
        completion({KesMenuSubmenu::submenuWithTitle(
            p.localizedName(), p.icon(), [](const KesMenuNode::ChildrenDelivery &deliver) { deliver({}); },
            false)});
    };
    // Search has a second button with a title of its own, which the user's name does not replace.
    search->answer = [](const FakeProvider &p, const KesResolvedActionItemPtr &, const KesEventPtr &,
                        KesActionProvider::MenuNodesCompletion completion) {
        KesMenuNodeList nodes = p.defaultNodes();
        nodes.append(std::make_shared<KesMenuAction>("Search in Maps", p.icon(), nullptr, [] {}));
        // The wish is set on the first button alone, so a dump that marks both buttons, or the
        // wrong one, differs from the file.
        nodes.first()->setWantsPrimaryDisplay(true);
        completion(nodes);
    };
    // The other providers answer during the call itself and Paste later from a thread, yet the
    // folder has to keep the order cut, copy, paste.
    paste->answer = FakeProvider::answerOnThread(2);
    const auto registry = std::make_shared<FakeRegistry>(
        QList<KesActionProviderPtr>{spelling, search, openlink, cut, copy, paste, revealfile, lookup});

    // The number orders an item among its siblings, so the three actions in the folder start again
    // at 1000 without clashing with the root.
    addAction("A-spelling", spelling->identifier(), "1000");
    Item renamed = addAction("A-search", search->identifier(), "2000");
    // Name and icon given by the user belong to this layout item; the provider itself keeps
    // "Search" and its magnifying glass.
    renamed->setName("Web Search");
    renamed->setIcon("symbol:globe");
    addSeparator("S-page", KesSeparatorPageBreakWord, "3000");
    Item edit = addFolder("F-edit", "4000");
    edit->setName("Edit");
    addAction("A-cut", cut->identifier(), "1000", edit);
    addAction("A-copy", copy->identifier(), "2000", edit);
    addAction("A-paste", paste->identifier(), "3000", edit);
    addSeparator("S-section", KesSeparatorInsertBelowWord, "5000");
    addAction("A-openlink", openlink->identifier(), "6000");
    addAction("A-revealfile", revealfile->identifier(), "7000")->setEnabled(false);
    addAction("A-lookup", lookup->identifier(), "8000")->setPresentationMode(2);
    // None of the eight providers in the registry has this identifier, so the build has to cope
    // with a layout item that nobody can answer for.
    addAction("A-gone", "com.example.uninstalled", "9000");
    save();

    const auto coordinator =
        std::make_shared<KesActionsCoordinator>(m_store, QList<KesActionProviderRegistryPtr>{registry});
    const auto builder = std::make_shared<KesMenuBuilder>(coordinator);
    std::optional<KesResolvedMenuNodeList> nodes;
    builder->buildMenuForEvent(KesEvent::mockEvent(),
                               [&](const KesResolvedMenuNodeList &built) { nodes = built; });
    ASSERT_TRUE(kestest::pumpUntil([&] { return nodes.has_value(); }));
    const QString dump = KesMenuDump::textForResolvedMenuNodes(*nodes);

    // The macro is joined to the path at compile time and points into the source tree, so an
    // update changes the committed file itself and not a copy beside the binary.
    const QString golden = QStringLiteral(KES_SOURCE_DIR "/tests/Kes/actions/golden/builtins-menu.txt");
    // An unset or non-numeric variable reads as 0, so the comparison is what normally runs.
    if (qEnvironmentVariableIntValue("KES_UPDATE_GOLDEN") == 1) {
        QFile out(golden);
        // Truncating matters when the new dump is shorter, since the tail of the old one would
        // otherwise remain.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(dump.toUtf8());
        // Leaves the test as skipped and not passed, because nothing has been compared in this
        // run.
        GTEST_SKIP() << "rewrote " << golden.toStdString();
    }
    QFile in(golden);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << golden.toStdString();
    // The whole text has to match, indentation and final newline included. The file is read as
    // UTF-8, the encoding the update writes.
    EXPECT_EQ(dump, QString::fromUtf8(in.readAll()));
}

} // namespace
