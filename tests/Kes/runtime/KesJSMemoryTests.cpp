#include "Kes/runtime/KesJSMemory.h"

#include "JSModuleTestSupport.h"
#include "Kes/runtime/KesJSContexts.h"
#include "Kes/runtime/KesJSHelper.h"
#include "Kes/runtime/KesJSModuleLoader.h"
#include "Kes/runtime/KesJSQueues.h"
#include "Platform/javascript/JSContext.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace {

/// Whether the internal shared context has the compiler of the current resources cached (other tests
/// of the process may have cached the compilers of resource folders of their own).
bool compilerCached()
{
    const QString key = QFileInfo(KesJSModuleLoader::builtInModuleFolder() + QStringLiteral("/typescript.js"))
                            .canonicalFilePath();
    return KesJSQueues::runSyncOnInternalJSQueue([&] {
        const platform::JSValue cache =
            KesJSContexts::contextForHost(nullptr)->globalObject().property(QStringLiteral("_moduleCache"));
        return cache.isObject() && cache.hasProperty(key);
    });
}

QString transpiled(const QString &text)
{
    return KesJSHelper::callStringFunction(QStringLiteral("transpile"), {text}).trimmed();
}

TEST(KesJSMemoryTest, LetsGoOfTheCompilerAndTheNextUseLoadsItAgain)
{
    jsmodtest::Watchdog watchdog;
    EXPECT_EQ(transpiled(QStringLiteral("let n: number = 1;")), QStringLiteral("let n = 1;"));
    EXPECT_TRUE(compilerCached());

    bool done = false;
    bool doneOnMainThread = false;
    KesJSMemory::releaseIdleMemory([&] {
        done = true;
        doneOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    ASSERT_TRUE(kestest::pumpUntil([&] { return done; }, 20000));
    EXPECT_TRUE(doneOnMainThread);
    EXPECT_FALSE(compilerCached());

    // Both machines still run scripts, and the compiler comes back when it is asked for.
    EXPECT_EQ(
        KesJSQueues::runSyncOnJSQueue([] {
            return KesJSContexts::serviceShimsContext()->evaluateScript(QStringLiteral("6 * 7")).toInt32();
        }),
        42);
    EXPECT_EQ(transpiled(QStringLiteral("const s: string = 'a';")), QStringLiteral("const s = 'a';"));
    EXPECT_TRUE(compilerCached());

    // Twice in a row: the second finds nothing to forget and still finishes.
    int finished = 0;
    KesJSMemory::releaseIdleMemory([&] { ++finished; });
    KesJSMemory::releaseIdleMemory([&] { ++finished; });
    ASSERT_TRUE(kestest::pumpUntil([&] { return finished == 2; }, 20000));
    EXPECT_FALSE(compilerCached());
}

} // namespace
