/*
 * Tests how KesJSCore caches loaded modules and how cleanUpForExtensionObject removes them again.
 * Loaded exports carry hidden properties with their cache key or the prefix of their load, and the
 * tests compare these with the keys of the context's `_moduleCache` object before and after a
 * cleanup. Script values are read in blocks on the JS queue, while requireServiceShim and the
 * cleanup are called from the test thread.
 */
#include "Kes/runtime/KesJSCore.h"

#include "JSModuleTestSupport.h"
#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Kes/runtime/KesJSRef.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

namespace {

using jsmodtest::MemoryPackage;
using jsmodtest::TestHost;

class KesJSCoreTests : public ::testing::Test {
protected:
    // Lists the modules cached in a context. To be called on the JS queue, as is `tag`, since both
    // read script values directly.
    static QStringList cacheKeys(const platform::JSContextPtr &context)
    {
        return context->globalObject().property(QStringLiteral("_moduleCache")).ownKeys();
    }
    static QString tag(const std::shared_ptr<KesJSRef> &object, const char *name)
    {
        return object->value().property(QLatin1String(name)).toString();
    }

    jsmodtest::Watchdog m_watchdog;
    jsmodtest::TestResources m_resources;
};

TEST_F(KesJSCoreTests, ServiceShimsShareOneModuleUntilCleanedUp)
{
    // The shims context lives for the process: a source of this test's own.
    const QString counter = QStringLiteral("shimRuns_") + QUuid::createUuid().toString(QUuid::Id128);
    // The source counts its own evaluations in a global: the first run exports n = 1, a second run
    // n = 2, and a cached answer leaves n unchanged. The unique name keeps the count starting at 0
    // even if the test is repeated in one process.
    const QString source =
        QStringLiteral("globalThis.%1 = (globalThis.%1 || 0) + 1; module.exports = { n: globalThis.%1 };")
            .arg(counter);
    const std::shared_ptr<KesJSRef> first = KesJSCore::requireServiceShim(source);
    const std::shared_ptr<KesJSRef> second = KesJSCore::requireServiceShim(source);
    ASSERT_TRUE(first && second);
    KesJSQueues::runSyncOnJSQueue([&] {
        EXPECT_EQ(first->value().context(), KesJSContexts::serviceShimsContext());
        EXPECT_TRUE(first->value().isStrictEqual(second->value()));
        EXPECT_EQ(first->value().property(QStringLiteral("n")).toInt32(), 1);
        EXPECT_TRUE(cacheKeys(KesJSContexts::serviceShimsContext()).contains(tag(first, "_moduleCacheKey")));
    });

    // Null does nothing.
    KesJSCore::cleanUpForExtensionObject(nullptr);
    // Still the first exports object, so the cleanup with null removed nothing.
    const std::shared_ptr<KesJSRef> third = KesJSCore::requireServiceShim(source);
    EXPECT_TRUE(KesJSQueues::runSyncOnJSQueue([&] { return third->value().isStrictEqual(first->value()); }));

    // Loaded without a host, the shim's key carries no prefix of its load: its own key goes all the same,
    // and the next require evaluates the source again.
    KesJSCore::cleanUpForExtensionObject(first);
    const std::shared_ptr<KesJSRef> fresh = KesJSCore::requireServiceShim(source);
    KesJSQueues::runSyncOnJSQueue([&] {
        EXPECT_FALSE(fresh->value().isStrictEqual(first->value()));
        EXPECT_EQ(fresh->value().property(QStringLiteral("n")).toInt32(), 2);
        // The old exports stay usable by whoever still holds them.
        EXPECT_EQ(first->value().property(QStringLiteral("n")).toInt32(), 1);
    });
}

// A shim that throws gives a reference holding undefined rather than a null pointer, so callers
// have to test the value.
TEST_F(KesJSCoreTests, AFailingShimGivesUndefinedAndCleansUpToNothing)
{
    const std::shared_ptr<KesJSRef> shim =
        KesJSCore::requireServiceShim(QStringLiteral("throw new Error('no shim');"));
    ASSERT_TRUE(shim);
    EXPECT_TRUE(KesJSQueues::runSyncOnJSQueue([&] { return shim->value().isUndefined(); }));
    // Taken after the failed load, so the comparison covers only what the cleanup does.
    const QStringList before =
        KesJSQueues::runSyncOnJSQueue([] { return cacheKeys(KesJSContexts::serviceShimsContext()); });
    KesJSCore::cleanUpForExtensionObject(shim);
    EXPECT_EQ(KesJSQueues::runSyncOnJSQueue([] { return cacheKeys(KesJSContexts::serviceShimsContext()); }),
              before);
}

TEST_F(KesJSCoreTests, CleanUpRemovesTheModulesOfOneTopLevelLoad)
{
    // Placed in js_bundles, so require('shared') finds it by its bare name, whereas './counter' is
    // looked up in the host's package.
    m_resources.addModule(QStringLiteral("shared.js"), "module.exports = {};");
    const auto host = std::make_shared<TestHost>(std::make_shared<MemoryPackage>(QMap<QString, QByteArray>{
        {QStringLiteral("counter.js"), "module.exports = {};"},
        {QStringLiteral("main.js"),
         "module.exports = { counter: require('./counter'), shared: require('shared') };"},
    }));
    // Two top-level loads of the same extension in one context, and a built-in module they share.
    struct Loaded {
        platform::JSContextPtr context;
        std::shared_ptr<KesJSRef> first;
        std::shared_ptr<KesJSRef> second;
    };
    // Held in an optional so that the context and both references can be dropped on the JS queue
    // at the end instead of on the test thread.
    std::optional<Loaded> loaded = KesJSQueues::runSyncOnJSQueue([&] {
        const platform::JSContextPtr context =
            KesJSContexts::createContextInVirtualMachine(KesJSContexts::runtimeVirtualMachine());
        auto load = [&] {
            return KesJSRef::refWithValue(KesJSCore::requireImpl(QStringLiteral("main"), QString(), host,
                                                                 QString(), QString(), QString(), context,
                                                                 true, nullptr));
        };
        // Braced initialisers are evaluated from left to right, so `first` really is the earlier
        // load.
        return std::optional<Loaded>(Loaded{context, load(), load()});
    });
    const auto [firstPrefix, secondPrefix, before] = KesJSQueues::runSyncOnJSQueue([&] {
        return std::tuple{tag(loaded->first, "_moduleCachePrefix"), tag(loaded->second, "_moduleCachePrefix"),
                          cacheKeys(loaded->context)};
    });
    // Loading the same file twice in one context gives each load a prefix of its own, which is
    // what lets one be removed without the other.
    ASSERT_NE(firstPrefix, secondPrefix);
    const QStringList firstKeys = before.filter(firstPrefix);
    // shared.js is not among these keys: a built-in module is cached without the prefix of the
    // load that asked for it.
    EXPECT_EQ(firstKeys, (QStringList{firstPrefix + "counter.js", firstPrefix + "main.js"}));

    KesJSCore::cleanUpForExtensionObject(loaded->first);
    const QStringList after = KesJSQueues::runSyncOnJSQueue([&] { return cacheKeys(loaded->context); });
    // Expects exactly the old keys minus those of the first load, so removing too much fails as
    // surely as removing too little.
    QStringList expected = before;
    for (const QString &key : firstKeys)
        expected.removeAll(key);
    EXPECT_EQ(after, expected);
    // The second load keeps its own copies of counter.js and main.js.
    EXPECT_EQ(after.filter(secondPrefix).size(), 2);
    // Both loads required the shared module, yet it has one entry, and that entry survives the
    // cleanup.
    EXPECT_EQ(after.filter(QStringLiteral("shared.js")).size(), 1);

    // The context goes on the runtime queue, as contexts must.
    KesJSQueues::runSyncOnJSQueue([&] { loaded.reset(); });
}

} // namespace
