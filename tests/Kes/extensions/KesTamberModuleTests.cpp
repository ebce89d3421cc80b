// The configuration module "@harrowind/tamber" as the program reaches it: its rule tables through the
// program's script harness, and the calls the native side makes through KesJSHelper.

#include "Kes/extensions/KesTransform.h"
#include "Kes/runtime/KesJSHelper.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

const QString kModule = QStringLiteral("@harrowind/tamber");

// Runs the built program as a separate process, so the rule tables are checked in the script
// environment the program itself sets up.
TEST(KesTamberModuleTest, RuleTablesPassInTheScriptHarness)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/Kestrix");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << "build the Kestrix target first";
    // From the source tree (a compiler cache may pass the source as a relative path, so not __FILE__).
    const QString rules = QStringLiteral(KES_SOURCE_DIR "/tests/Kes/extensions/tamber/tamber-rules.js");
    ASSERT_TRUE(QFileInfo::exists(rules)) << rules.toStdString();
    const QString home = kestest::makeTempDir();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Data, cache and configuration go to a temporary directory, so the run neither reads nor
    // changes those of the user. Without DISPLAY the harness also has to work with no X display.
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.remove(QStringLiteral("DISPLAY"));
    QProcess process;
    process.setProcessEnvironment(env);
    // Error output is merged in, so a failure message below shows whatever the script or program
    // printed.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {QStringLiteral("run"), rules, QStringLiteral("check")});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString output = QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    // An exit code of 0 alone would not show that `check` ran and approved the tables; its return
    // value has to be in the output too.
    EXPECT_TRUE(output.contains(QStringLiteral("Function 'check' returned 'ok'"))) << output.toStdString();
}

TEST(KesTamberModuleTest, StandardizedKeysAreCachedAndStable)
{
    // A capital after a small letter starts a new word, as in "showAs", but "MacOS" stays whole.
    // Hyphens become spaces.
    for (const auto &[spelling, expected] : {std::pair{"Show As", "show as"},
                                             {"showAs", "show as"},
                                             {"MacOS Version", "macos version"},
                                             {"en-GB", "en gb"}}) {
        SCOPED_TRACE(spelling);
        const QString once = KesTransform::std(QString::fromUtf8(spelling));
        EXPECT_EQ(once, QString::fromUtf8(expected));
        // A key in standard form must come back unchanged, so applying the function twice does no
        // harm.
        EXPECT_EQ(KesTransform::std(once), once);
        EXPECT_EQ(KesTransform::std(QString::fromUtf8(spelling)), once);
    }
    EXPECT_EQ(KesTransform::kebabCase(QStringLiteral("Word Count")), QStringLiteral("word-count"));
    EXPECT_EQ(KesTransform::camelCase(QStringLiteral("flip x")), QStringLiteral("flipX"));
}

TEST(KesTamberModuleTest, ModuleErrorsReachTheCallerAsOneLine)
{
    // The inner list is wrapped in a QVariant so that it is passed as one argument, a list of
    // files, and is not spread over several. The contents "{" are cut-off JSON.
    EXPECT_FALSE(KesJSHelper::callDictionaryFunction(
        QStringLiteral("loadStaticConfig"), kModule,
        {QVariant(QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("Config.json")},
                                           {QStringLiteral("contents"), QStringLiteral("{")}}})}));
    // Only the beginning is compared, as the rest is the parser's own wording.
    EXPECT_TRUE(KesJSHelper::lastError().startsWith(QStringLiteral("Invalid configuration: Config.json: ")))
        << KesJSHelper::lastError().toStdString();

    const std::optional<QVariantList> findings =
        KesJSHelper::callArrayFunction(QStringLiteral("sniffEntitlements"), kModule,
                                       {QStringLiteral("const a: string = 'x'; new XMLHttpRequest()")});
    ASSERT_TRUE(findings);
    // The type annotation must neither stop the scan nor add a finding of its own.
    ASSERT_EQ(findings->size(), 1);
    EXPECT_EQ(findings->first().toMap().value(QStringLiteral("entitlement")), QStringLiteral("network"));

    const std::optional<QVariantMap> icon = KesJSHelper::callDictionaryFunction(
        QStringLiteral("standardizeIcon"), kModule, {QStringLiteral("square symbol:star"), QVariantMap()});
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->value(QStringLiteral("ok")), true);
    // This emoji takes two UTF-16 units in a QString and must still count as one.
    EXPECT_TRUE(
        KesJSHelper::callBoolFunction(QStringLiteral("isSingleEmoji"), kModule, {QStringLiteral("🙂")}));
}

} // namespace
