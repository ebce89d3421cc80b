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

// What start-up does with the compiler (a built-in's snippet read, its entitlements sniffed, its module
// transpiled) leaves nothing of it behind once it is let go of: neither a value that reaches it (its parse
// trees reach the whole compiler through their prototypes) nor the engine's compiled code of it, which
// the engine's code cache keeps, with the compiler's source, after every function of it has gone.
TEST(KesJSMemoryTest, NothingOfTheCompilerStaysOnceLetGo)
{
    jsmodtest::Watchdog watchdog;
    const auto internalHeapBytes = [] {
        bool done = false;
        KesJSMemory::releaseIdleMemory([&] { done = true; });
        EXPECT_TRUE(kestest::pumpUntil([&] { return done; }, 20000));
        return KesJSQueues::runSyncOnInternalJSQueue(
            [] { return KesJSContexts::internalVirtualMachine()->heapBytes(); });
    };
    // The program's own helper modules, without the compiler.
    ASSERT_EQ(KesJSHelper::callStringFunction(QStringLiteral("kebabCase"), QStringLiteral("case-anything"),
                                              {QStringLiteral("oneTwo")}),
              QStringLiteral("one-two"));
    const qint64 before = internalHeapBytes();
    ASSERT_GT(before, 0) << "the engine does not report its heap";

    const QString snippet =
        QStringLiteral("// #kestrix.name: Shout\n// #kestrix.identifier: com.example.shout\n"
                       "export const action = {title: 'Shout', code(): string {"
                       " return kestrix.input.text.toUpperCase(); }};\n");
    ASSERT_TRUE(KesJSHelper::callDictionaryFunction(QStringLiteral("configFromText"),
                                                    QStringLiteral("@harrowind/tamber"),
                                                    {snippet, QStringLiteral("ts")}))
        << KesJSHelper::lastError().toStdString();
    ASSERT_TRUE(KesJSHelper::callArrayFunction(QStringLiteral("sniffEntitlements"),
                                               QStringLiteral("@harrowind/tamber"),
                                               {snippet, QStringLiteral("Config.ts")}))
        << KesJSHelper::lastError().toStdString();
    ASSERT_FALSE(transpiled(snippet).isEmpty());
    ASSERT_TRUE(compilerCached());
    const qint64 loaded = KesJSQueues::runSyncOnInternalJSQueue([] {
        KesJSContexts::internalVirtualMachine()->collectGarbage();
        return KesJSContexts::internalVirtualMachine()->heapBytes();
    });
    // The compiler's cells alone are several MB.
    ASSERT_GT(loaded, before + 4 * 1024 * 1024);

    const qint64 after = internalHeapBytes();
    EXPECT_FALSE(compilerCached());
    // Back to what the helper modules hold, whatever an earlier test left: a small part of the compiler's.
    EXPECT_LT(after, loaded / 4) << "loaded " << loaded << ", after " << after;
    EXPECT_LT(after, before + 1024 * 1024) << "before " << before << ", after " << after;
    // The helper modules still run, compiled again.
    EXPECT_EQ(KesJSHelper::callStringFunction(QStringLiteral("kebabCase"), QStringLiteral("case-anything"),
                                              {QStringLiteral("threeFour")}),
              QStringLiteral("three-four"));
}

} // namespace
