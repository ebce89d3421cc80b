// The icon picker on a real X11 screen, shown by this process (the running program's picker window has
// tests of its own): screenshots of every tab in light and dark (artefacts/iconpicker-*.png beside the
// binary; at a scale factor of 2 in a child process of this binary), a Tab walk with real XTest keys through
// every control, and the names another process reads over AT-SPI.

#include "Kes/iconpicker/KesIconPickerGridView.h"
#include "Kes/iconpicker/KesIconPickerModifiersPanel.h"
#include "Kes/iconpicker/KesIconPickerPreviewView.h"
#include "Kes/iconpicker/KesIconPickerViewController.h"
#include "Kes/popup/IconTestSupport.h"
#include "Platform/appearance/ColorScheme.h"
#include "Platform/appearance/fake/FakeColorScheme.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

using runtimetest::LoopbackHttpServer;
using runtimetest::LoopbackResponse;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Marks the child process that ScreenshotsAtTwiceTheScale starts. Only its presence counts, not
// its value.
const char *const kScaledChildVariable = "KES_ICONPICKER_SCALED_CHILD";
const QList<std::pair<QByteArray, QByteArray>> kJson{{"Content-Type", "application/json"}};

// Fixed colours keep the screenshots independent of the desktop's theme. Every group is filled,
// because a window that is inactive or holds disabled controls takes its colours from another
// group; only the text roles differ when disabled.
QPalette pickerPalette(bool dark)
{
    QPalette palette;
    const QColor window = dark ? QColor(0x30, 0x30, 0x30) : QColor(0xf0, 0xf0, 0xf0);
    const QColor text = dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x20, 0x20, 0x20);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, disabled ? QColor(0x80, 0x80, 0x80) : text);
        palette.setColor(group, QPalette::Base, dark ? QColor(0x22, 0x22, 0x22) : Qt::white);
        palette.setColor(group, QPalette::Text, disabled ? QColor(0x80, 0x80, 0x80) : text);
        palette.setColor(group, QPalette::Button, dark ? QColor(0x3a, 0x3a, 0x3a) : QColor(0xe8, 0xe8, 0xe8));
        palette.setColor(group, QPalette::ButtonText, disabled ? QColor(0x80, 0x80, 0x80) : text);
        palette.setColor(group, QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    }
    return palette;
}

// The folder depends on the binary's place alone, so a child process of the same binary writes
// where its parent looks. mkpath also succeeds when the folder exists already.
QString artefactPath(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// Runs a tool while this process keeps answering its windows and its accessibility tree.
QByteArray runPumping(const QString &program, const QStringList &args, int timeoutMs = 20000)
{
    QProcess process;
    process.start(program, args);
    // An empty result can therefore mean that the tool did not start as well as that it printed
    // nothing.
    if (!process.waitForStarted(5000))
        return {};
    // Waiting with waitForFinished would stop this process's event loop, and a tool that asks this
    // process for its accessibility tree would wait for answers that cannot come. After the
    // timeout the output so far is returned, and the QProcess destructor kills a tool that is
    // still running.
    kestest::pumpUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    return process.readAllStandardOutput();
}

// Runs the picker against a loopback icon service with a fixed font and a chosen colour scheme.
// Palette, font, colour scheme and icon catalogue belong to the whole process, so what a test
// replaces must be put back in TearDown or it leaks into the next one.
class KesIconPickerDesktopTest : public icontest::IconFixture {
protected:
    void SetUp() override
    {
        const bool childTest = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) ==
                               "ScreenshotsOfEveryTab";
        if (qEnvironmentVariableIsSet(kScaledChildVariable) && !childTest)
            GTEST_SKIP() << "the scaled child takes screenshots only";
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        IconFixture::SetUp();
        runtimetest::trustTestCertificate();
        // The catalogue outlives a single test. Left over from an earlier one, it would satisfy
        // the waits for 1234 icons without this server having been asked.
        KesIconifySearch::resetCatalogForTesting();
        icontest::serveIconSets(m_server);
        icontest::useIconSetService(m_server);
        // The tests depend on these values: 1234 is the count they wait for to know that the
        // catalogue has arrived, and the set name, author and licence title reappear in the
        // accessible name of the star icon.
        m_server.route(
            "/collections",
            LoopbackResponse{200, "OK", kJson,
                             R"({"test":{"name":"Test Set","total":1234,"author":{"name":"Ann Author"},
                                            "license":{"title":"MIT License","spdx":"MIT"}}})"});
        m_savedPalette = QApplication::palette();
        m_savedFont = QApplication::font();
        QFont font(QStringLiteral("DejaVu Sans"));
        // A size in pixels, not points, keeps the layout the same whatever resolution the screen
        // reports.
        font.setPixelSize(13);
        QApplication::setFont(font);
    }
    void TearDown() override
    {
        platform::ColorScheme::setShared(nullptr);
        QApplication::setPalette(m_savedPalette);
        QApplication::setFont(m_savedFont);
        // Lets events that are still queued, among them those from the palette and font changes,
        // run before the base fixture takes its state down.
        kestest::pumpFor(50);
        KesIconifySearch::resetCatalogForTesting();
        IconFixture::TearDown();
    }

    // Widgets take their colours from the palette, while code that asks ColorScheme gets the
    // preference, so the two are switched together. The tests call this before they create the
    // picker, which then starts out in the right colours.
    void setDark(bool dark)
    {
        QApplication::setPalette(pickerPalette(dark));
        m_scheme->setPreference(dark ? platform::ColorScheme::Preference::PreferDark
                                     : platform::ColorScheme::Preference::PreferLight);
        platform::ColorScheme::setShared(m_scheme);
    }

    // show() returns before the X server has put the window on screen. The native handle may not
    // exist at first, and only an exposed window is really there to be drawn and to take keys.
    // Gives false if that does not happen in time.
    static bool shown(QWidget &window)
    {
        window.show();
        return kestest::pumpUntil(
            [&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
    }

    LoopbackHttpServer m_server{true};
    std::shared_ptr<platform::FakeColorScheme> m_scheme = std::make_shared<platform::FakeColorScheme>();
    QPalette m_savedPalette;
    QFont m_savedFont;
};

TEST_F(KesIconPickerDesktopTest, ScreenshotsOfEveryTab)
{
    // Two schemes times five views make ten images per run, each from a fresh picker.
    for (const bool dark : {false, true}) {
        setDark(dark);
        // The specifier sets the picker's initial state, the name goes into the image's file name,
        // and adjust says whether the options should be open without anyone toggling them.
        // Modifiers such as circle, rotate, scale or flip-x open them; strike alone does not.
        const struct {
            const char *specifier;
            const char *name;
            bool adjust;
        } views[] = {
            {"circle rotate=45 iconify:test:star", "search-adjust", true},
            {"iconify:test:star", "search", false},
            {"strike text:Ab", "text", false},
            {"scale=80 flip-x text:Ab", "text-adjust", true},
            {"symbol:star", "custom", false},
        };
        for (const auto &v : views) {
            SCOPED_TRACE(std::string(v.name) + (dark ? " dark" : " light"));
            KesIconPickerViewController picker(
                s(v.specifier), nullptr, [](const QString &) {}, [] {});
            picker.setWindowTitle(s("Icon Picker"));
            ASSERT_TRUE(shown(picker));
            ASSERT_TRUE(
                kestest::pumpUntil([&] { return KesIconifySearch::searchableIconCount() == 1234; }, 10000));
            ASSERT_TRUE(settled(picker.currentPreviewIcon()));
            // The grid's icon loads from the loopback service too.
            kestest::pumpFor(300);
            EXPECT_EQ(picker.optionsShown(picker.selectedTab()), v.adjust);
            EXPECT_EQ(picker.currentPreviewIcon()->status(), KesIconStatus::Ready);
            // Renders the widget itself instead of copying the screen, so a window lying on top
            // cannot spoil the image.
            const QImage shot = picker.grab().toImage();
            // The ratio becomes the suffix: 1 gives "1x" and 2 gives "2x", as in
            // iconpicker-search-light-2x.png. The test of the scaled child looks for exactly that
            // name, so the pattern and the name there must change together.
            const QString file = artefactPath(QStringLiteral("iconpicker-%1-%2-%3x.png")
                                                  .arg(s(v.name), dark ? s("dark") : s("light"))
                                                  .arg(picker.devicePixelRatioF()));
            ASSERT_TRUE(shot.save(file));
            EXPECT_GT(shot.width(), KesIconPickerViewController::kMinimumWidth - 1);
        }
    }
}

TEST_F(KesIconPickerDesktopTest, ScreenshotsAtTwiceTheScale)
{
    QProcess child;
    // Starting from the inherited environment passes on the display and the session's other
    // settings; the three variables are added on top.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kScaledChildVariable), QStringLiteral("1"));
    // Qt reads the scale factor when the application object is created, so this running process
    // can no longer change its own and a new one is needed.
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(environment);
    // Brings Qt's warnings on standard error into the same log, which is printed when an
    // expectation fails.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter names the screenshot test alone, so the child does not run this test and start a
    // child of its own.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=KesIconPickerDesktopTest.ScreenshotsOfEveryTab")});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString log = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << log.toStdString();
    // Exit code 0 is not enough: a filter that matches nothing after a rename, or a skipped test,
    // also ends with 0. This line shows that one test really ran and passed.
    EXPECT_TRUE(log.contains(QStringLiteral("[  PASSED  ] 1 test"))) << log.toStdString();
    EXPECT_TRUE(QFileInfo::exists(artefactPath(QStringLiteral("iconpicker-search-light-2x.png"))));
}

TEST_F(KesIconPickerDesktopTest, RealTabKeysReachEveryControl)
{
    setDark(false);
    KesIconPickerViewController picker(
        s("text:AB"), nullptr, [](const QString &) {}, [] {});
    picker.setWindowTitle(s("Icon Picker Walk"));
    ASSERT_TRUE(shown(picker));
    // "text:AB" has no modifier that opens the options, and the scale, rotate, move and flip
    // controls can take the focus only while they are shown.
    picker.toggleOptions(1);
    picker.activateWindow();
    // Activation goes through the window manager and takes time. xdotool sends its keys to
    // whichever window has the focus, so the walk must not begin earlier.
    ASSERT_TRUE(kestest::pumpUntil([&] { return QApplication::activeWindow() == &picker; }, 5000));
    picker.tabControl()->setFocus(Qt::TabFocusReason);
    QList<QWidget *> walked;
    // The walk ends when the focus returns to a widget it has already seen, normally the tab bar
    // after a full round; 40 is only a stop for a chain that never closes.
    for (int i = 0; i < 40; ++i) {
        QWidget *focus = QApplication::focusWidget();
        if (walked.contains(focus))
            break;
        walked << focus;
        runPumping(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Tab")});
        // xdotool can finish before the key has reached this process. If a control swallows the
        // Tab, this wait runs out after two seconds, the next pass finds the same widget again and
        // the walk stops short, so the controls behind it are reported as missing.
        kestest::pumpUntil([&] { return QApplication::focusWidget() != focus; }, 2000);
    }
    KesIconPickerModifiersPanel *inlinePanel = picker.allModifierPanels()[1];
    KesIconPickerModifiersPanel *transforms = picker.allModifierPanels()[2];
    // Of the fonts and the shapes only the selected one is listed, because an exclusive group is a
    // single Tab stop. The loop below checks that each control was reached, not in which order.
    const QList<QWidget *> expected{
        picker.tabControl(),          picker.textPayloadField(),   inlinePanel->regularFontRadio(),
        inlinePanel->shapeSegment(0), inlinePanel->fillCheckbox(), inlinePanel->strikeCheckbox(),
        picker.optionsButton(1),      transforms->scaleField(),    transforms->rotateStepper(),
        transforms->moveXField(),     transforms->moveYField(),    transforms->flipXButton(),
        transforms->flipYButton(),    picker.clearButtons()[1],    picker.previewView(),
        picker.cancelButton(),        picker.primaryButton()};
    for (QWidget *widget : expected) {
        SCOPED_TRACE(widget->accessibleName().toStdString() + " " + widget->metaObject()->className());
        EXPECT_TRUE(walked.contains(widget));
    }
    // Each Tab moved the focus on; none was swallowed by a control.
    EXPECT_GE(walked.size(), expected.size());
    // Within a group the arrows move on, as in any exclusive group: the font and the shape choices.
    for (const auto &[from, to] : {std::pair<QWidget *, QWidget *>{inlinePanel->regularFontRadio(),
                                                                   inlinePanel->monospacedFontRadio()},
                                   {inlinePanel->shapeSegment(0), inlinePanel->shapeSegment(1)}}) {
        // Each pair starts from the member that is currently chosen. The arrow moves the focus and
        // selects the neighbour too, which is why the specifier checked at the end has gained
        // "square" and "monospaced".
        from->setFocus(Qt::TabFocusReason);
        runPumping(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Right")});
        EXPECT_TRUE(kestest::pumpUntil([&] { return QApplication::focusWidget() == to; }, 2000))
            << to->accessibleName().toStdString();
    }
    // What the user is left with: Tab changed nothing, the two arrows chose the font and the shape.
    EXPECT_EQ(picker.state()->composedSpecifier(), std::optional<QString>(s("square monospaced text:AB")));
}

TEST_F(KesIconPickerDesktopTest, AnotherProcessReadsTheNamesOverAtspi)
{
    setDark(false);
    KesIconPickerViewController picker(
        s("circle iconify:test:star"), nullptr, [](const QString &) {}, [] {});
    picker.setWindowTitle(s("Icon Picker Names"));
    ASSERT_TRUE(shown(picker));
    // The icon's accessible name includes the set's title, author and licence, which are known
    // only once the catalogue has loaded.
    ASSERT_TRUE(kestest::pumpUntil([&] { return KesIconifySearch::searchableIconCount() == 1234; }, 10000));
    // The circle in the specifier opens the options, so Scale, Rotate, Move and Flip are present
    // in the tree that the script reads.
    ASSERT_TRUE(picker.optionsShown(0));
    // Searches the accessible desktop for the application with this process's id and prints every
    // name below it. repr keeps each name on one line even if it contains line breaks. A node that
    // disappears during the walk costs only its own remaining subtree, and the depth limit ends a
    // tree that loops.
    const QString script = QStringLiteral("import gi, sys\n"
                                          "gi.require_version('Atspi', '2.0')\n"
                                          "from gi.repository import Atspi\n"
                                          "pid = int(sys.argv[1])\n"
                                          "def walk(node, depth):\n"
                                          "    if depth > 40: return\n"
                                          "    try:\n"
                                          "        print(repr(node.get_name()))\n"
                                          "        for i in range(node.get_child_count()):\n"
                                          "            walk(node.get_child_at_index(i), depth + 1)\n"
                                          "    except Exception:\n"
                                          "        pass\n"
                                          "desktop = Atspi.get_desktop(0)\n"
                                          "for i in range(desktop.get_child_count()):\n"
                                          "    app = desktop.get_child_at_index(i)\n"
                                          "    try:\n"
                                          "        if app.get_process_id() == pid: walk(app, 0)\n"
                                          "    except Exception:\n"
                                          "        pass\n");
    QStringList names;
    // The accessibility bus may not know this process yet on the first try. Fewer than ten names
    // is taken as an incomplete tree and read again, up to five times, starting from an empty list
    // each time.
    for (int attempt = 0; attempt < 5 && names.size() < 10; ++attempt) {
        names.clear();
        const QByteArray out =
            runPumping(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-c"), script, QString::number(QCoreApplication::applicationPid())});
        // Undoes repr: the quote at each end is cut off and the two characters \n become a real
        // line break, so 'star\nTest Set' turns into two lines. Lines shorter than a pair of
        // quotes, such as the empty one after the last line break, are skipped.
        for (const QByteArray &line : out.split('\n'))
            if (line.size() >= 2)
                names << QString::fromUtf8(line.mid(1, line.size() - 2))
                             .replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    }
    for (const char *expected : {"Icon preview", "Shape", "Scale", "Rotate", "Move X", "Move Y",
                                 "Flip Horizontal", "star\nTest Set\nby Ann Author\nMIT License"}) {
        SCOPED_TRACE(expected);
        // A failure prints all the names that were read, which shows whether one name is wrong or
        // the whole tree was missing.
        EXPECT_TRUE(names.contains(s(expected))) << names.join(s(" | ")).toStdString();
    }
}

} // namespace
