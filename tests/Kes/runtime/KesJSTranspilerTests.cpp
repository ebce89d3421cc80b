#include "Kes/runtime/KesJSTranspiler.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A compiler that counts its runs and marks its output with its version.
struct CountingCompiler {
    int runs = 0;
    KesJSTranspiler::Compiler make(const QString &version)
    {
        KesJSTranspiler::Compiler compiler;
        compiler.version = version;
        compiler.transpile = [this, version](const QString &text, bool typescript, QString &failure) {
            ++runs;
            if (text.contains(QLatin1String("bad"))) {
                failure = QStringLiteral("SyntaxError: bad");
                return QString();
            }
            return QStringLiteral("/*%1 %2*/%3").arg(version, typescript ? "ts" : "js", text);
        };
        compiler.diagnose = [](const QString &, bool) {
            return QStringLiteral("Bad. (line 1, column 1)");
        };
        return compiler;
    }
};

} // namespace

TEST(KesJSTranspiler, KeepsOutputOnDiskByDigestAndCompilerVersion)
{
    const QString folder = kestest::makeTempDir();
    CountingCompiler counting;
    QString detail;
    {
        KesJSTranspiler first;
        first.setCompiler(counting.make(QStringLiteral("v1")));
        first.setCacheFolder(folder);
        EXPECT_EQ(first.transpile(QStringLiteral("let a: number"), true, detail), "/*v1 ts*/let a: number");
        EXPECT_EQ(first.transpile(QStringLiteral("let a: number"), true, detail), "/*v1 ts*/let a: number");
        EXPECT_EQ(counting.runs, 1); // the second came from memory
        EXPECT_EQ(first.transpile(QStringLiteral("let a: number"), false, detail), "/*v1 js*/let a: number");
        EXPECT_EQ(counting.runs, 2); // the kind is part of the key
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
    }
    {
        // A new process, the same compiler: answered from the disk, no compiler run.
        KesJSTranspiler second;
        second.setCompiler(counting.make(QStringLiteral("v1")));
        second.setCacheFolder(folder);
        EXPECT_EQ(second.transpile(QStringLiteral("let a: number"), true, detail), "/*v1 ts*/let a: number");
        EXPECT_EQ(counting.runs, 2);
        EXPECT_EQ(second.compilerRuns(), 0);
    }
    {
        // Another compiler never takes the old one's output.
        KesJSTranspiler upgraded;
        upgraded.setCompiler(counting.make(QStringLiteral("v2")));
        upgraded.setCacheFolder(folder);
        EXPECT_EQ(upgraded.transpile(QStringLiteral("let a: number"), true, detail),
                  "/*v2 ts*/let a: number");
        EXPECT_EQ(counting.runs, 3);
    }
    {
        // Without a version or a folder nothing is written.
        const QString other = kestest::makeTempDir();
        KesJSTranspiler unversioned;
        unversioned.setCompiler(counting.make(QString()));
        unversioned.setCacheFolder(other);
        unversioned.transpile(QStringLiteral("x"), true, detail);
        EXPECT_TRUE(QDir(other).entryList(QDir::Files).isEmpty());
    }
}

TEST(KesJSTranspiler, FailuresAreNeitherCachedNorHidden)
{
    const QString folder = kestest::makeTempDir();
    CountingCompiler counting;
    KesJSTranspiler transpiler;
    transpiler.setCompiler(counting.make(QStringLiteral("v1")));
    transpiler.setCacheFolder(folder);
    QString detail;
    EXPECT_TRUE(transpiler.transpile(QStringLiteral("bad"), true, detail).isNull());
    EXPECT_EQ(detail, QStringLiteral("Bad. (line 1, column 1)")); // the diagnosis before the bare failure
    EXPECT_TRUE(transpiler.transpile(QStringLiteral("bad"), true, detail).isNull());
    EXPECT_EQ(counting.runs, 2);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

    // A damaged entry (not UTF-8) is compiled again and replaced.
    transpiler.transpile(QStringLiteral("good"), true, detail);
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(entries.size(), 1);
    {
        QFile damaged(folder + QLatin1Char('/') + entries.first());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("\xff\xfe\xfd");
    }
    KesJSTranspiler fresh;
    fresh.setCompiler(counting.make(QStringLiteral("v1")));
    fresh.setCacheFolder(folder);
    EXPECT_EQ(fresh.transpile(QStringLiteral("good"), true, detail), "/*v1 ts*/good");
    EXPECT_EQ(fresh.compilerRuns(), 1);

    // No compiler at all: a reason, not a crash.
    KesJSTranspiler bare;
    EXPECT_TRUE(bare.transpile(QStringLiteral("x"), true, detail).isNull());
    EXPECT_EQ(detail, QStringLiteral("no compiler is installed"));
}
