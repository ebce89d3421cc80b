// Runs the built program the way a user's session would, with a home of its own, and reads what it
// printed and left behind.

#include "Kes/shell/core/KesErrors.h"

#include "Platform/plist/PropertyList.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// Long enough for a slow machine; a run that passes never waits this long, because waitForFinished
// returns as soon as the program ends.
constexpr int kProcessGuardMs = 120000; // only guards against a hang

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Each test compares two readings of the same data: the property list the program prints, and the
// property lists shipped beside it. run() starts the program in m_home and waits for it to end,
// while the shipped helpers read m_resources directly, so most expectations follow the build's own
// resources instead of numbers copied into the test.
class KestrixStartupTest : public ::testing::Test {
protected:
    QString m_home = kestest::makeTempDir();
    QString m_program = QCoreApplication::applicationDirPath() + s("/Kestrix");
    QString m_resources = QCoreApplication::applicationDirPath() + s("/../share/kestrix");

    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so a missing build
        // gives this one message instead of a row of later failures.
        ASSERT_TRUE(QFileInfo(m_program).isExecutable())
            << "build the Kestrix target first: " << m_program.toStdString();
    }

    // Runs the program with the arguments; the parsed property list it printed.
    QVariantMap run(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These three folders tie the run to m_home: a file put there before run() is what the
        // program finds, and what it creates there can be checked afterwards.
        env.insert(s("XDG_DATA_HOME"), m_home + s("/data"));
        env.insert(s("XDG_CACHE_HOME"), m_home + s("/cache"));
        env.insert(s("XDG_CONFIG_HOME"), m_home + s("/config"));
        env.insert(s("QT_QPA_PLATFORM"), s("offscreen"));
        // A value inherited from the developer's shell must not reach the program, since the tests
        // compare its output with the resources in m_resources.
        env.remove(s("KESTRIX_RESOURCE_DIR"));
        process.setProcessEnvironment(env);
        process.start(m_program, arguments);
        // The checks in this method are EXPECT because the ASSERT macros return without a value
        // and so do not compile in a function that returns a map.
        EXPECT_TRUE(process.waitForFinished(kProcessGuardMs));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        KesErrorPtr error;
        // Only standard output is parsed. The channels are separate by default, so log lines on
        // standard error cannot spoil the property list.
        const QVariant printed = platform::PropertyList::fromData(process.readAllStandardOutput(), &error);
        EXPECT_EQ(printed.typeId(), QMetaType::QVariantMap) << KesErrorChainDescription(error).toStdString();
        // Anything but a map becomes an empty map here, so the caller's own checks fail too
        // instead of crashing.
        return printed.toMap();
    }

    QVariantMap shippedResource(const char *name)
    {
        return platform::PropertyList::readFile(m_resources + s("/") + s(name) + s(".plist")).toMap();
    }

    // The adjusted version number of the build, as the shipped information property list gives it.
    qint64 shippedAdjustedVersion()
    {
        const QVariantMap info = shippedResource("Info");
        const qint64 build = info.value(s("CFBundleVersion")).toString().toLongLong();
        const qint64 offset = info.value(s("HVVersionOffset")).toLongLong();
        const bool development = info.value(s("HarrowindReleaseChannel")) == s("Development");
        // A release build at or above the offset has the offset taken off; other builds keep their
        // number. With an offset of 1000, build 4000 gives 3000 and build 900 stays 900, while a
        // Development build 4000 stays 4000.
        return development || build < offset ? build : build - offset;
    }
};

TEST_F(KestrixStartupTest, PrintsTheShippedSectionsAndCreatesItsFolders)
{
    const QVariantMap printed = run({s("--print-config")});

    // Each section as the resource that ships it holds it.
    const struct {
        const char *section;
        const char *resource;
    } sections[] = {
        {"Constants", "Config"},     {"KeyCombos", "Config"},       {"Macros", "Config-UI"},
        {"Policy", "Config-Policy"}, {"Cursors", "Config-Cursors"},
    };
    // The loop below only looks up the sections it knows, so the count is what catches an
    // additional one.
    EXPECT_EQ(printed.size(), 5);
    for (const auto &c : sections) {
        SCOPED_TRACE(c.section);
        const QVariant shipped = shippedResource(c.resource).value(s(c.section));
        // Without this check a section missing from both sides would compare as equal, one invalid
        // value against another.
        ASSERT_EQ(shipped.typeId(), QMetaType::QVariantMap);
        EXPECT_EQ(printed.value(s(c.section)), shipped);
    }
    const QVariantMap constants = printed.value(s("Constants")).toMap();
    // These two values are written out here, so they also catch a change in the shipped resource
    // that the comparison above would accept.
    EXPECT_EQ(constants.value(s("ElementTimeout")).toDouble(), 0.5);
    EXPECT_EQ(printed.value(s("KeyCombos")).toMap().value(s("copy")).toMap().value(s("keyChar")), s("C"));

    EXPECT_TRUE(QFileInfo(m_home + s("/data/Kestrix")).isDir());
    EXPECT_TRUE(QFileInfo(m_home + s("/cache/com.harrowind.kestrix")).isDir());
}

TEST_F(KestrixStartupTest, RegistersTheAdvancedSettingsAndRecordsTheRun)
{
    const QVariantMap printed = run({s("--print-defaults"), s("PopupDismissTime"), s("PrefsToolbarStyle"),
                                     s("AppcastOverrideURL"), s("LastRunVersion")});
    EXPECT_EQ(printed.value(s("PopupDismissTime")), QVariant(0.5));
    EXPECT_EQ(printed.value(s("PrefsToolbarStyle")), s("preference"));
    // A setting that was asked for but has no value is left out of the printed map, not printed as
    // empty.
    EXPECT_FALSE(printed.contains(s("AppcastOverrideURL")));
    // The home is new, so no earlier run can have left this value: it has to be recorded before
    // the same run prints it.
    EXPECT_EQ(printed.value(s("LastRunVersion")).toLongLong(), shippedAdjustedVersion());
    EXPECT_GE(shippedResource("Info").value(s("CFBundleVersion")).toString().toLongLong(), 3942);

    const QVariantMap info = shippedResource("Info");
    EXPECT_EQ(info.value(s("HVAppInfoProviderClass")), s("KesAppInfo"));
    EXPECT_EQ(info.value(s("HarrowindReleaseEdition")), s("Standalone"));
    EXPECT_EQ(shippedResource("Meta").value(s("AppBuildDate")).typeId(), QMetaType::QDateTime);
}

TEST_F(KestrixStartupTest, ReadsTheInstalledOverrideOfItsVersion)
{
    // The program has not run in this home yet, and QFile does not create missing folders when it
    // opens a file.
    ASSERT_TRUE(QDir().mkpath(m_home + s("/data/Kestrix")));
    const QVariantMap override{
        {s("Date"), QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC)},
        {s("Add"), QVariantMap{{s("Constants"), QVariantMap{{s("ElementTimeout"), 1.25}}}}},
        {s("Remove"), QVariantMap{{s("KeyCombos"), QVariantList{s("cut")}}}}};
    QFile file(m_home + s("/data/Kestrix/_ConfigData"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The outer key is the adjusted version as text, for example "3000", so the override is filed
    // under the very version this build works out for itself.
    file.write(
        platform::PropertyList::toData(QVariantMap{{QString::number(shippedAdjustedVersion()), override}},
                                       platform::PropertyList::Format::Xml));
    file.close();

    const QVariantMap printed = run({s("--print-config"), s("Constants"), s("KeyCombos")});
    EXPECT_EQ(printed.value(s("Constants")).toMap().value(s("ElementTimeout")).toDouble(), 1.25);
    // The override does not name FilterDelay, so finding its shipped value shows that Add merges
    // into a section and does not replace it.
    EXPECT_EQ(printed.value(s("Constants")).toMap().value(s("FilterDelay")),
              shippedResource("Config").value(s("Constants")).toMap().value(s("FilterDelay")));
    // Remove lists single keys of a section: the named one goes and its neighbour stays.
    EXPECT_FALSE(printed.value(s("KeyCombos")).toMap().contains(s("cut")));
    EXPECT_TRUE(printed.value(s("KeyCombos")).toMap().contains(s("paste")));
}

} // namespace
