// The menu builder: layout order whatever order and thread the providers answer from, folders as
// submenus, sectioning, root nodes a provider may not supply, supersession by a newer event, and the
// deadline that keeps one hung provider from suppressing the whole menu.

#include "Kes/actions/KesMenuBuilder.h"
#include "Kes/actions/KesMenuDump.h"
#include "Kes/actions/KesMenuTransformer.h"
#include "Kes/actions/core/KesMenuSection.h"
#include "Kes/actions/core/KesMenuSeparator.h"
#include "Kes/actions/core/KesMenuSubmenu.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/layout/KesActionsCoordinator.h"
#include "Kes/popup/KesIconHelper.h"
#include "Kes/shell/core/KesLogger.h"
#include "Platform/dispatch/MainThreadExecutor.h"
#include "Platform/syslog/fake/RecordingSystemLog.h"
#include "XVKit/XVLogger.h"
#include "../layout/KesFakeProviders.h"
#include "../layout/KesLayoutTestSupport.h"
#include "support/TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <random>

namespace {

using Nodes = KesResolvedMenuNodeList;

// Tests the builder at two levels: one fixture hands it resolved layout items made by the helpers
// here, the other stores a layout row and builds by event through a coordinator. Fake providers
// decide when, on which thread and how often they answer, while the test pumps the main loop until
// the completion has run. Results are compared as dump lines, in which "source" is the layout id a
// node came from. The last test applies transformers to a ready node list and needs no builder.
KesResolvedActionItemPtr item(const QString &layoutId, const KesActionProviderPtr &provider)
{
    return std::make_shared<KesResolvedActionItem>(layoutId, provider->identifier(), provider, nullptr,
                                                   provider->localizedName(), provider->icon(), QString(),
                                                   QString(), QString(), 1, true);
}

// In the dumps, style 1 makes the section after the separator a "section page" and style 0 a plain
// "section".
KesResolvedLayoutItemPtr separator(const QString &layoutId, qint32 style)
{
    return std::make_shared<KesResolvedSeparatorItem>(layoutId, style, 3);
}

// Without an icon the folder item carries null, and the builder falls back to the shared folder
// icon, dumped as symbol:folder.fill.
std::shared_ptr<KesResolvedFolderItem> folder(const QString &layoutId, const QString &name,
                                              const QList<KesResolvedLayoutItemPtr> &children,
                                              std::shared_ptr<const KesIcon> icon = nullptr)
{
    return std::make_shared<KesResolvedFolderItem>(layoutId, name, std::move(icon), name, QString(),
                                                   QString(), 1, true, children);
}

// Skipping empty parts drops the piece after the last newline and turns the dump of an empty menu
// into an empty list. The indentation stays in the lines, two spaces for each level, so nesting is
// compared too.
QStringList lines(const Nodes &nodes)
{
    return KesMenuDump::textForResolvedMenuNodes(nodes).split('\n', Qt::SkipEmptyParts);
}

class KesMenuBuilderTest : public ::testing::Test {
protected:
    /// Builds the items and waits for the result.
    Nodes build(const QList<KesResolvedLayoutItemPtr> &items)
    {
        // The optional tells a build that has not completed from one that completed with an empty
        // menu.
        std::optional<Nodes> result;
        m_builder->buildResolvedMenuNodesForLayoutItems(items, m_event, [&](const Nodes &nodes) {
            // Providers may answer from threads of their own, but the finished menu has to arrive
            // on the main thread.
            EXPECT_TRUE(platform::isMainThread());
            // Checked before the assignment: once a first completion has stored its nodes, a
            // second one during the wait is caught here.
            EXPECT_FALSE(result) << "completed twice";
            result = nodes;
        });
        // An ASSERT cannot be used in a function that returns a value. After a timeout the failure
        // is recorded and an empty list goes back to the caller.
        EXPECT_TRUE(kestest::pumpUntil([&] { return result.has_value(); }));
        return result.value_or(Nodes());
    }
    // The lower-case name serves as both the end of the identifier and the symbol: "OpenLink"
    // gives app.kestrix.builtin.openlink and symbol:openlink.
    std::shared_ptr<FakeProvider> provider(const QString &name)
    {
        return std::make_shared<FakeProvider>("app.kestrix.builtin." + name.toLower(), name,
                                              symbolIcon(name.toLower()));
    }

    // No coordinator is needed, because build() passes the layout items in directly and nothing
    // has to be looked up for an event.
    std::shared_ptr<KesMenuBuilder> m_builder = std::make_shared<KesMenuBuilder>(nullptr);
    KesEventPtr m_event = KesEvent::mockEvent();
    platform::ScopedRecordingSystemLog m_log;
};

TEST_F(KesMenuBuilderTest, AnswersFromRandomThreadsInRandomOrderKeepLayoutOrder)
{
    const QStringList names{"Spelling", "Search", "OpenLink", "Cut", "Copy", "Paste", "RevealFile", "Lookup"};
    QList<std::shared_ptr<FakeProvider>> providers;
    for (const QString &name : names)
        providers.append(provider(name));
    // Layout order differs from provider order: OpenLink is provider 2 but stands behind the
    // folder that holds providers 3 to 5. A menu put together in provider order would not match.
    const QList<KesResolvedLayoutItemPtr> items{
        item("A0", providers[0]),
        item("A1", providers[1]),
        separator("S0", 1),
        folder("F0", "Edit", {item("A3", providers[3]), item("A4", providers[4]), item("A5", providers[5])}),
        item("A2", providers[2]),
        item("A6", providers[6]),
        item("A7", providers[7])};
    // The one separator splits the root into two sections. The nodes before it get a plain
    // section, although no separator opens that one.
    const QStringList expected{
        "section",
        "  action \"Spelling\" icon=symbol:spelling mode=1 source=A0 performable",
        "  action \"Search\" icon=symbol:search mode=1 source=A1 performable",
        "section page",
        "  submenu \"Edit\" icon=symbol:folder.fill mode=1 source=F0",
        "    action \"Cut\" icon=symbol:cut mode=1 source=A3 performable",
        "    action \"Copy\" icon=symbol:copy mode=1 source=A4 performable",
        "    action \"Paste\" icon=symbol:paste mode=1 source=A5 performable",
        "  action \"OpenLink\" icon=symbol:openlink mode=1 source=A2 performable",
        "  action \"RevealFile\" icon=symbol:revealfile mode=1 source=A6 performable",
        "  action \"Lookup\" icon=symbol:lookup mode=1 source=A7 performable",
    };
    // The fixed seed repeats the same delays from run to run, while the scheduling of the threads
    // still varies.
    std::mt19937 random(28);
    std::uniform_int_distribution<int> delay(0, 4);
    for (int repetition = 0; repetition < 100; ++repetition) {
        SCOPED_TRACE(repetition);
        // Each provider gets a new delay from 0 to 4 for each repetition, those inside the folder
        // included, so the order of the answers keeps changing.
        for (const auto &p : providers)
            p->answer = FakeProvider::answerOnThread(delay(random));
        // Stops at the first wrong menu; the trace above names the repetition.
        ASSERT_EQ(lines(build(items)), expected);
    }
}

// A section appears only when a separator has nodes on both sides. A, separator, B gives two
// sections; a separator in front of A leaves a single run, which is returned bare; separators
// alone give an empty menu.
TEST_F(KesMenuBuilderTest, SectionsOnlyWhereTheLayoutBreaks)
{
    const auto a = provider("A");
    const auto b = provider("B");
    // The page mark belongs to the section behind the break: with style 1, A stays in a plain
    // "section" and B goes into a "section page".
    const struct {
        const char *name;
        QList<KesResolvedLayoutItemPtr> items;
        QStringList expected;
    } cases[] = {
        {"a page break between two actions",
         {item("A", a), separator("S", 1), item("B", b)},
         {"section", "  action \"A\" icon=symbol:a mode=1 source=A performable", "section page",
          "  action \"B\" icon=symbol:b mode=1 source=B performable"}},
        {"a section break",
         {item("A", a), separator("S", 0), item("B", b)},
         {"section", "  action \"A\" icon=symbol:a mode=1 source=A performable", "section",
          "  action \"B\" icon=symbol:b mode=1 source=B performable"}},
        {"no break: the nodes themselves",
         {item("A", a), item("B", b)},
         {"action \"A\" icon=symbol:a mode=1 source=A performable",
          "action \"B\" icon=symbol:b mode=1 source=B performable"}},
        {"a separator at an edge",
         {separator("S", 1), item("A", a)},
         {"action \"A\" icon=symbol:a mode=1 source=A performable"}},
        {"only separators", {separator("S", 0), separator("T", 1)}, {}},
        {"nothing", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines(build(c.items)), c.expected);
    }
}

TEST_F(KesMenuBuilderTest, FoldersBecomeSubmenusOnlyWhenSomethingIsInside)
{
    const auto silent = provider("Silent");
    // An empty list is still an answer. The build finishes without waiting for the deadline, and
    // only then is the folder known to have nothing in it.
    silent->answer = [](const FakeProvider &, const KesResolvedActionItemPtr &, const KesEventPtr &,
                        KesActionProvider::MenuNodesCompletion completion) {
        completion({});
    };
    const auto copy = provider("Copy");

    // Both children answer with nothing, so the folder is dropped, and as it was the only item the
    // whole menu is empty.
    EXPECT_TRUE(build({folder("F", "Empty", {item("A", silent), item("B", silent)})}).isEmpty());

    const Nodes one = build({folder("F", "Edit", {item("C", copy)})});
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.first()->displayIcon(), KesIconHelper::defaultFolderIcon()) << "the shared default icon";
    EXPECT_EQ(lines(one), (QStringList{"submenu \"Edit\" icon=symbol:folder.fill mode=1 source=F",
                                       "  action \"Copy\" icon=symbol:copy mode=1 source=C performable"}));

    // An icon of the folder's own takes precedence over the default one.
    const Nodes own = build({folder("F", "Tools", {item("C", copy)}, symbolIcon("hammer"))});
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own.first()->displayIcon()->specifier(), "symbol:hammer");
}

TEST_F(KesMenuBuilderTest, ProvidersMayNotPutSectionsOrSeparatorsAtTheRoot)
{
    const auto odd = provider("Odd");
    odd->answer = [](const FakeProvider &p, const KesResolvedActionItemPtr &, const KesEventPtr &,
                     KesActionProvider::MenuNodesCompletion completion) {
        // Five nodes are offered at the root: a separator, a section, a plain node, a submenu and
        // the default action. Only the last two are kept.
        KesMenuNodeList nodes{
            KesMenuSeparator::separator(), KesMenuSection::sectionWithChildren(p.defaultNodes()),
            std::make_shared<KesMenuNode>("Plain", nullptr, KesMenuNodeList(), false),
            KesMenuSubmenu::submenuWithTitle(
                "More", nullptr, {KesMenuSeparator::separator(), p.defaultNodes().first()}, false)};
        nodes.append(p.defaultNodes());
        completion(nodes);
    };
    // The refused section takes its child with it: "Odd" appears inside "More" and once at the
    // root, from the nodes appended last, and not a third time. The separator inside "More"
    // survives because the rule covers only the root.
    EXPECT_EQ(lines(build({item("A", odd)})),
              (QStringList{"submenu \"More\" icon=none mode=1 source=A", "  separator section source=A",
                           "  action \"Odd\" icon=symbol:odd mode=1 source=A performable",
                           "action \"Odd\" icon=symbol:odd mode=1 source=A performable"}))
        << "below the root anything goes";
    // Each kind of refused node leaves a message of its own; the plain one is named by its title.
    const QString logged = m_log.lines().join('\n');
    EXPECT_TRUE(logged.contains("Ignoring provider-supplied root separator.")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("Ignoring provider-supplied root section."));
    EXPECT_TRUE(logged.contains("Ignoring unsupported provider-supplied menu node 'Plain'."));
}

TEST_F(KesMenuBuilderTest, ASecondAnswerOfAProviderIsIgnored)
{
    const auto twice = provider("Twice");
    twice->answer = [](const FakeProvider &p, const KesResolvedActionItemPtr &, const KesEventPtr &,
                       KesActionProvider::MenuNodesCompletion completion) {
        // This is the only provider, so its first answer is all the build waits for. The second
        // comes right behind it, and neither may its button show nor may the build complete twice.
        completion(p.defaultNodes());
        completion({std::make_shared<KesMenuAction>("Again", nullptr, nullptr, [] {})});
    };
    EXPECT_EQ(lines(build({item("A", twice)})),
              QStringList{"action \"Twice\" icon=symbol:twice mode=1 source=A performable"});
    // The message about the second answer may be logged after build() has returned, so the loop
    // runs a little longer before the log is read.
    kestest::pumpFor(10);
    EXPECT_TRUE(
        m_log.lines().join('\n').contains("Ignoring a second answer of provider app.kestrix.builtin.twice"));
}

TEST_F(KesMenuBuilderTest, AHungProviderCostsOnlyItsOwnButtonsAfterTheDeadline)
{
    // Set before the build starts. It also shows up in the expected log text as "0.2 s".
    m_builder->setBuildTimeoutSeconds(0.2);
    const auto hung = provider("Hung");
    // The fake keeps each completion it is given in its held list, which lets the test answer long
    // after the deadline.
    hung->answer = FakeProvider::neverAnswer();
    const auto copy = provider("Copy");
    const auto paste = provider("Paste");
    paste->answer = FakeProvider::answerOnThread(1);

    // The hung provider stands in two places, at the root and in the folder. Copy is also used
    // twice, so that nodes on both sides of the gaps are checked.
    const Nodes nodes = build({item("A", copy), item("H1", hung),
                               folder("F", "Edit", {item("H2", hung), item("P", paste)}), item("C2", copy)});
    // H1 and H2 vanish without moving anything else. The folder stays because Paste answered in
    // time; with the hung item alone it would have been empty.
    EXPECT_EQ(lines(nodes), (QStringList{"action \"Copy\" icon=symbol:copy mode=1 source=A performable",
                                         "submenu \"Edit\" icon=symbol:folder.fill mode=1 source=F",
                                         "  action \"Paste\" icon=symbol:paste mode=1 source=P performable",
                                         "action \"Copy\" icon=symbol:copy mode=1 source=C2 performable"}));
    const QString logged = m_log.lines().join('\n');
    // One message lists each unanswered place by layout id and provider, so a provider used twice
    // is named twice.
    EXPECT_TRUE(logged.contains(
        "did not answer within 0.2 s: H1 (app.kestrix.builtin.hung), H2 (app.kestrix.builtin.hung)"))
        << logged.toStdString();

    // The hung provider answering at last changes nothing and completes nothing.
    ASSERT_EQ(hung->held.size(), 2u);
    for (const auto &late : hung->held)
        late(hung->defaultNodes());
    // The completions were called with no build left waiting; pumping gives whatever they may have
    // queued a chance to run inside this test.
    kestest::pumpFor(20);
    hung->held.clear(); // the kept completions hold the items, which hold the provider
}

// Builds through the coordinator over a real store, as the program does.
class KesMenuBuilderStoreTest : public KesLayoutStoreTest {
protected:
    void SetUp() override
    {
        KesLayoutStoreTest::SetUp();
        m_copy = std::make_shared<FakeProvider>("app.kestrix.builtin.copy", "Copy", symbolIcon("doc.on.doc"));
        m_coordinator = std::make_shared<KesActionsCoordinator>(
            m_store, QList<KesActionProviderRegistryPtr>{
                         std::make_shared<FakeRegistry>(QList<KesActionProviderPtr>{m_copy})});
        // With a coordinator the builder can find the layout for an event itself, so these tests
        // call buildMenuForEvent() and pass no items.
        m_builder = std::make_shared<KesMenuBuilder>(m_coordinator);
        addAction("A1", "app.kestrix.builtin.copy", "1000");
        save();
        // The sink is obtained from KesLogger and not made here, so it is emptied last, after the
        // setup has done its own logging.
        m_sink->clear();
    }
    /// Everything the events' loggers flushed so far.
    QString flushed()
    {
        // Entries handed to the sink are worked off first; otherwise logArray() could lack the
        // newest ones.
        m_sink->process();
        QStringList messages;
        for (const QVariantMap &entry : m_sink->logArray())
            messages.append(entry.value(XVLoggerMessageKey).toString());
        return messages.join('\n');
    }
    // The mark goes into the event's own log and is read back as, say, "test.mark: E2". It reaches
    // the sink only if that event's log is flushed, which shows which builds reported.
    static KesEventPtr markedEvent(const QString &mark)
    {
        KesEventPtr event = KesEvent::mockEvent();
        event->log()->logString(mark, "test.mark");
        return event;
    }

    void TearDown() override
    {
        // A held completion keeps the layout item alive, and the item keeps the provider that
        // holds the completion. Emptying the list breaks this ring.
        m_copy->held.clear();
        KesLayoutStoreTest::TearDown();
    }

    std::shared_ptr<FakeProvider> m_copy;
    std::shared_ptr<KesActionsCoordinator> m_coordinator;
    std::shared_ptr<KesMenuBuilder> m_builder;
    std::shared_ptr<XVLogger> m_sink = KesLogger::sink();
};

TEST_F(KesMenuBuilderStoreTest, ANewerEventSupersedesAnOlderBuild)
{
    // Keeps the first build open, so that the second event arrives while it is still waiting.
    m_copy->answer = FakeProvider::neverAnswer();
    const KesEventPtr first = markedEvent("E1");
    int firstCompletions = 0;
    m_builder->buildMenuForEvent(first, [&](const Nodes &) { ++firstCompletions; });
    // The event is current as soon as the call returns, before any provider has answered.
    EXPECT_EQ(m_builder->currentEvent(), first);
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_copy->held.size() == 1; })) << "the first build is waiting";

    // Changed only after the first build has asked the provider. Any earlier, that build could
    // have received this answer and finished normally.
    m_copy->answer = FakeProvider::answerOnThread(1);
    const KesEventPtr second = markedEvent("E2");
    std::optional<Nodes> secondNodes;
    m_builder->buildMenuForEvent(second, [&](const Nodes &nodes) { secondNodes = nodes; });
    EXPECT_EQ(m_builder->currentEvent(), second) << "replaced at once";
    ASSERT_TRUE(kestest::pumpUntil([&] { return secondNodes.has_value(); }));
    EXPECT_EQ(lines(*secondNodes),
              QStringList{"action \"Copy\" icon=symbol:doc.on.doc mode=1 source=A1 performable"});
    EXPECT_EQ(m_builder->currentEvent(), nullptr) << "a finished build clears it";

    // The first provider answers after all: still no completion and no log for the first event.
    m_copy->held.front()(m_copy->defaultNodes());
    // Gives the late answer time to cause a wrong completion before the counter is checked.
    kestest::pumpFor(20);
    EXPECT_EQ(firstCompletions, 0);
    const QString log = flushed();
    // Without a colon the text also matches "populationTimedOut", so a count of one means that one
    // build reported its time and none ran into the deadline.
    EXPECT_EQ(log.count("populationTime"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("test.mark: E2"));
    EXPECT_FALSE(log.contains("test.mark: E1"));
}

TEST_F(KesMenuBuilderStoreTest, TheDeadlineEndsABuildForTheCurrentEvent)
{
    m_builder->setBuildTimeoutSeconds(0.1);
    m_copy->answer = FakeProvider::neverAnswer();
    const KesEventPtr event = markedEvent("E3");
    std::optional<Nodes> nodes;
    m_builder->buildMenuForEvent(event, [&](const Nodes &built) { nodes = built; });
    ASSERT_TRUE(kestest::pumpUntil([&] { return nodes.has_value(); }));
    // Running out of time still completes the build, with an empty menu, so the caller is not left
    // waiting.
    EXPECT_TRUE(nodes->isEmpty());
    const QString log = flushed();
    EXPECT_TRUE(log.contains("populationTimedOut: A1 (app.kestrix.builtin.copy)")) << log.toStdString();
    // The colon matters: "populationTimedOut" begins with the same letters and would otherwise be
    // counted as well.
    EXPECT_EQ(log.count("populationTime:"), 1);
}

// Appends a marker node, so that the order of application shows.
class MarkingTransformer : public KesMenuTransformer {
public:
    explicit MarkingTransformer(QString mark) : m_mark(std::move(mark)) {}
    QString identifier() const override { return "app.kestrix.transformer." + m_mark; }
    Nodes transformResolvedMenuNodes(const Nodes &nodes, const KesEventPtr &) override
    {
        // The input is const, so the mark is added to a copy of the list; the nodes in it are
        // shared and not cloned.
        Nodes changed = nodes;
        // The block is empty, so the marker is dumped without "performable".
        changed.append(std::make_shared<KesResolvedMenuNode>(
            std::make_shared<KesMenuAction>(m_mark, nullptr, nullptr, KesActionPerformer::Block()), nullptr));
        return changed;
    }

private:
    QString m_mark;
};

TEST(KesMenuTransformer, TransformersApplyInListOrder)
{
    const KesEventPtr event = KesEvent::mockEvent();
    const Nodes start{std::make_shared<KesResolvedMenuNode>(
        std::make_shared<KesMenuAction>("Copy", nullptr, nullptr, KesActionPerformer::Block()), nullptr)};
    EXPECT_EQ(KesApplyMenuTransformers({}, start, event), start) << "none leave the nodes as they are";
    // The null entry between the two transformers must be skipped without ending the chain.
    const Nodes changed = KesApplyMenuTransformers({std::make_shared<MarkingTransformer>("first"), nullptr,
                                                    std::make_shared<MarkingTransformer>("second")},
                                                   start, event);
    // Both marks show because the second transformer receives the result of the first; if each had
    // worked on the start list, only one would be left.
    EXPECT_EQ(lines(changed),
              (QStringList{"action \"Copy\" icon=none mode=1", "action \"first\" icon=none mode=1",
                           "action \"second\" icon=none mode=1"}));
}

} // namespace
