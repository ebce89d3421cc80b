// The road of a menu in the program: a layout of the eight built-in actions in a real store, the real
// built-in registry, the coordinator, the builder and the program's extension services, which turn the
// built-ins' script answers into menu nodes with the resolved items as their hosts. Performing the built
// Copy puts the selection on the clipboard.

#include "Kes/actions/KesMenuBuilder.h"
#include "Kes/actions/KesMenuDump.h"
#include "Kes/actions/core/KesMenuAction.h"
#include "Kes/actions/provider/KesActionProviderIdentifiers.h"
#include "Kes/capture/KesEvent.h"
#include "Kes/capture/KesPasteboardHelper.h"
#include "Kes/extensions/KesBuiltinsRegistry.h"
#include "Kes/extensions/KesTamberStaticConfigLoader.h"
#include "Kes/layout/KesActionsCoordinator.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/api/KesEventScriptObjects.h"
#include "Kes/runtime/api/KesExtensionPasteboard.h"
#include "Kes/shell/KesProgramExtensionServices.h"
#include "Platform/pasteboard/fake/FakePasteboard.h"
#include "support/Watchdog.h"
#include "../layout/KesLayoutTestSupport.h"

#include <QCoreApplication>

namespace {

class KesBuiltinsMenuTest : public KesLayoutStoreTest {
protected:
    void SetUp() override
    {
        KesLayoutStoreTest::SetUp();
        KesExtensionStaticConfigLoader::setShared(std::make_shared<KesTamberStaticConfigLoader>());
        platform::Pasteboard::setShared(m_pasteboard);
        KesExtensionPasteboard::setHelper(KesPasteboardHelper::create(m_pasteboard));
        KesEventScriptObjects::install();
        m_services->useMenuModel();
        KesExtensionServices::setShared(m_services);
    }
    void TearDown() override
    {
        KesJSQueues::runSyncOnJSQueue([] {});
        KesExtensionServices::setShared(nullptr);
        KesEvent::setScriptObjectsMaker(nullptr);
        KesExtensionPasteboard::setHelper(nullptr);
        platform::Pasteboard::setShared(nullptr);
        KesExtensionStaticConfigLoader::setShared(nullptr);
        KesLayoutStoreTest::TearDown();
    }

    kestest::Watchdog m_watchdog;
    // The build's resources: the built-ins' snippets and the script modules.
    platform::ScopedMainBundle m_resources{std::make_shared<platform::FakeBundle>(
        QVariantMap{{QStringLiteral("HVAppInfoProviderClass"), KesAppInfo::className()}},
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kestrix"))};
    std::shared_ptr<platform::FakePasteboard> m_pasteboard = std::make_shared<platform::FakePasteboard>();
    std::shared_ptr<KesProgramExtensionServices> m_services = std::make_shared<KesProgramExtensionServices>();
};

TEST_F(KesBuiltinsMenuTest, TheBuiltInsMenuIsBuiltAndItsCopyCopies)
{
    const auto registry = std::make_shared<KesBuiltinsRegistry>();
    const QStringList order = KesBuiltinsRegistry::defaultProviderOrder();
    for (qsizetype i = 0; i < order.size(); ++i) {
        addAction("A-" + order.at(i), KesActionProviderIdentifiers::builtInIdentifierForName(order.at(i)),
                  QByteArray::number((i + 1) * 1000).constData());
    }
    save();
    const auto coordinator =
        std::make_shared<KesActionsCoordinator>(m_store, QList<KesActionProviderRegistryPtr>{registry});
    const auto builder = std::make_shared<KesMenuBuilder>(coordinator);
    builder->setBuildTimeoutSeconds(60); // the first answers of the built-ins' modules, under the sanitizers

    const KesEventPtr event = KesEvent::mockEventWithSelectedText("see https://example.com/x", QString());
    std::optional<KesResolvedMenuNodeList> nodes;
    builder->buildMenuForEvent(event, [&](const KesResolvedMenuNodeList &built) { nodes = built; });
    ASSERT_TRUE(kestest::pumpUntil([&] { return nodes.has_value(); }, 60000));
    const QString dump = KesMenuDump::textForResolvedMenuNodes(*nodes);

    // Each built-in that answers for this event adds its buttons in layout order, made from its row.
    KesResolvedMenuNodePtr copy;
    QStringList sources;
    for (const KesResolvedMenuNodePtr &node : *nodes) {
        ASSERT_TRUE(node->sourceLayoutItem()) << dump.toStdString();
        const QString source = node->sourceLayoutItem()->layoutItemIdentifier();
        if (sources.isEmpty() || sources.last() != source)
            sources.append(source);
        if (source == "A-copy" && !copy)
            copy = node;
    }
    QStringList inOrder;
    for (const QString &name : order) {
        if (sources.contains("A-" + name))
            inOrder.append("A-" + name);
    }
    EXPECT_EQ(sources, inOrder) << dump.toStdString();
    ASSERT_TRUE(copy) << dump.toStdString();
    const auto action = std::dynamic_pointer_cast<KesMenuAction>(copy->menuNode());
    ASSERT_TRUE(action && action->isPerformable()) << dump.toStdString();

    action->perform();
    EXPECT_TRUE(
        kestest::pumpUntil([&] { return KesExtensionPasteboard::text() == event->selectedText(); }, 30000));
}

} // namespace
