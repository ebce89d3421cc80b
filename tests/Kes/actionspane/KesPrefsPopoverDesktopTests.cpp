// The rename and icon popovers on a real X11 screen, shown by this process over a stand-in settings window
// with a list: the icon popover holding the icon picker and the name popover, pictured in light and dark
// (artefacts/popover-*.png beside the binary; at a scale factor of 2 in a child process of this binary),
// and a real Escape key closing the icon popover with the focus back on the list.

#include "Kes/actionspane/KesLayoutItemEditorPopoverViewController.h"
#include "Kes/actionspane/KesPrefsPopover.h"
#include "Kes/iconpicker/KesIconPickerViewController.h"
#include "Kes/popup/IconTestSupport.h"

#include "support/TestDesktop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Set for the child process by ScreenshotsAtTwiceTheScale and read in SetUp, which looks at
// whether the variable exists and not at its value, so setting it to "0" would count as well.
const char *const kScaledChildVariable = "KES_POPOVER_SCALED_CHILD";

// Only the three text roles differ in the Disabled group, where one mid grey serves both schemes.
// Roles not named here stay as the default-constructed palette has them.
QPalette schemePalette(bool dark)
{
    QPalette palette;
    const QColor window = dark ? QColor(0x30, 0x30, 0x30) : QColor(0xf0, 0xf0, 0xf0);
    const QColor text = dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x20, 0x20, 0x20);
    // The groups are filled one by one because the settings window draws from Inactive while a
    // popover is active. A group left out would mix the desktop's own colours into the pictures.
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

// Built from the binary's directory and not from the working directory, so the scaled child, which
// runs the same binary, writes to the folder in which the parent looks. The result of mkpath is
// not checked here; a folder that could not be made shows up as a failed save.
QString artefactPath(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// Holds the settings window by value and builds a fresh list in it for each test. Palette and font
// belong to the whole application, so they are saved in SetUp and put back in TearDown to keep one
// test's scheme out of the next.
class KesPrefsPopoverDesktopTest : public icontest::IconFixture {
protected:
    void SetUp() override
    {
        const bool childTest =
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) == "Screenshots";
        // A skip or a fatal failure in SetUp keeps gtest from running the test body. This stops
        // the child from running the tests that start processes or send keys, even if its filter
        // were widened.
        if (qEnvironmentVariableIsSet(kScaledChildVariable) && !childTest)
            GTEST_SKIP() << "the scaled child takes screenshots only";
        ASSERT_TRUE(kestest::inTestDesktop()) << "run through scripts/test-desktop.sh";
        IconFixture::SetUp();
        m_savedPalette = QApplication::palette();
        // A named font sized in pixels keeps the text from following the desktop's font and DPI
        // settings, so pictures from different machines can be compared.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        m_savedFont = QApplication::font();
        QApplication::setFont(font);
        auto *layout = new QVBoxLayout(&m_settings);
        // The layout gives the list to m_settings as a child, so the plain pointer stays valid as
        // long as the window and must not be deleted by hand.
        m_list = new QListWidget;
        m_list->addItems({s("Copy"), s("Search the web"), s("Spell")});
        m_list->setCurrentRow(0);
        layout->addWidget(m_list);
        m_settings.setWindowTitle(s("Kestrix Settings Stand-in"));
        m_settings.resize(480, 420);
        // Placed low on the screen so that a popover finds room above the first row. The Escape
        // test asserts that it sits there, so a smaller y can break it.
        m_settings.move(100, 520);
    }
    void TearDown() override
    {
        QApplication::setPalette(m_savedPalette);
        QApplication::setFont(m_savedFont);
        // Lets events posted by the palette and font changes and by closed windows run while the
        // fixture still stands, before the base class takes its part down.
        kestest::pumpFor(50);
        IconFixture::TearDown();
    }
    // Showing and activating a window are only requests on X11, so the result is waited for. The
    // window handle is null until the native window exists, and the list gets hasFocus only once
    // its window is active. Callers must assert the returned value before they rely on the focus.
    bool showSettings()
    {
        m_settings.show();
        m_settings.activateWindow();
        m_list->setFocus();
        return kestest::pumpUntil([&] {
            return m_settings.windowHandle() && m_settings.windowHandle()->isExposed() && m_list->hasFocus();
        });
    }
    // visualItemRect counts from the viewport, while the popover is anchored to the list itself.
    // Adding the viewport's position converts between them: with a viewport at (1, 1), a row at
    // (0, 0) becomes (1, 1).
    QRect firstRowRect() const
    {
        return m_list->visualItemRect(m_list->item(0)).translated(m_list->viewport()->pos());
    }

    QWidget m_settings;
    QListWidget *m_list = nullptr;
    QPalette m_savedPalette;
    QFont m_savedFont;
};

} // namespace

// Runs at whatever scale the process was started with: directly for the desktop's own scale, and
// in the child for a factor of 2. The device pixel ratio in each file name keeps the two sets
// apart.
TEST_F(KesPrefsPopoverDesktopTest, Screenshots)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Set before the popovers are built, so that they are created in the scheme they are
        // pictured in.
        QApplication::setPalette(schemePalette(dark));
        ASSERT_TRUE(showSettings());
        const QString scheme = dark ? s("dark") : s("light");

        auto *picker = new KesIconPickerViewController(
            s("strike text:Ab"), nullptr, [](const QString &) {}, [] {});
        // The popover deletes itself after closing, and the QPointer then turns null. That is how
        // the loop below learns that it is gone.
        QPointer<KesPrefsPopover> icon = new KesPrefsPopover(KesPrefsPopover::Style::Tool, picker, m_list);
        icon->showRelativeToRect(firstRowRect());
        ASSERT_TRUE(
            kestest::pumpUntil([&] { return icon->windowHandle() && icon->windowHandle()->isExposed(); }));
        ASSERT_TRUE(settled(picker->currentPreviewIcon()));
        // The preview icon was waited for on its own; the rest of the picker has no such signal
        // here, so it gets a fixed time to draw before the grab.
        kestest::pumpFor(300);
        const QImage iconShot = icon->grab().toImage();
        // The ratio is printed in its shortest form, so 2.0 gives "popover-icon-dark-2x.png", the
        // very name the scaled test looks for.
        ASSERT_TRUE(iconShot.save(
            artefactPath(s("popover-icon-%1-%2x.png").arg(scheme).arg(icon->devicePixelRatioF()))));
        // The grabbed image is measured in device pixels and the minimum in logical ones, hence
        // the factor: at a ratio of 2 the image must be at least twice the minimum.
        EXPECT_GE(iconShot.width(), KesIconPickerViewController::kMinimumWidth * icon->devicePixelRatioF());
        icon->close();
        ASSERT_TRUE(kestest::pumpUntil([&] { return icon.isNull(); }));

        auto *editor = new KesLayoutItemEditorPopoverViewController(s("Shout"), s("Copy"), nullptr, nullptr);
        QPointer<KesPrefsPopover> name = new KesPrefsPopover(KesPrefsPopover::Style::Popup, editor, m_list);
        name->showRelativeToRect(firstRowRect());
        ASSERT_TRUE(
            kestest::pumpUntil([&] { return name->windowHandle() && name->windowHandle()->isExposed(); }));
        kestest::pumpFor(200);
        // The field must have the focus without a click, so that the user can type at once.
        EXPECT_TRUE(editor->inputField()->hasFocus());
        ASSERT_TRUE(name->grab().toImage().save(
            artefactPath(s("popover-name-%1-%2x.png").arg(scheme).arg(name->devicePixelRatioF()))));
        name->close();
        ASSERT_TRUE(kestest::pumpUntil([&] { return name.isNull(); }));
    }
}

// Qt reads QT_SCALE_FACTOR when the application object is made, so a running process cannot switch
// to it. The screenshots are therefore repeated in a fresh process.
TEST_F(KesPrefsPopoverDesktopTest, ScreenshotsAtTwiceTheScale)
{
    QProcess child;
    // Starts from the parent's environment because the child still needs such things as DISPLAY; a
    // list of just the three variables below would cut it off from the test screen.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kScaledChildVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter has no wildcard and so matches Screenshots alone. With a trailing star it would
    // also match this test.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=KesPrefsPopoverDesktopTest.Screenshots")});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString log = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << log.toStdString();
    // An exit code of 0 is also what gtest gives when a filter matches nothing or the test is
    // skipped. The summary line proves that one test ran and passed.
    EXPECT_TRUE(log.contains(QStringLiteral("[  PASSED  ] 1 test"))) << log.toStdString();
    EXPECT_TRUE(QFileInfo::exists(artefactPath(QStringLiteral("popover-icon-dark-2x.png"))));
}

TEST_F(KesPrefsPopoverDesktopTest, RealEscapeClosesTheIconPopoverAndTheFocusReturnsToTheRow)
{
    QApplication::setPalette(schemePalette(false));
    ASSERT_TRUE(showSettings());
    int closed = 0;
    // Declared before the picker because the picker's closing callback captures it by reference,
    // and filled in once the popover exists.
    QPointer<KesPrefsPopover> popover;
    auto *picker = new KesIconPickerViewController(
        s("text:Ab"), nullptr, [](const QString &) {},
        [&] {
            if (popover)
                popover->close();
        });
    popover = new KesPrefsPopover(KesPrefsPopover::Style::Tool, picker, m_list);
    popover->setCloseHandler([&] { ++closed; });
    popover->showRelativeToRect(firstRowRect());
    // The X server sends a key to whichever window has the focus, so the key must wait until the
    // popover is active; sent earlier, it could go to the settings window.
    ASSERT_TRUE(kestest::pumpUntil([&] { return popover->isActiveWindow(); }, 5000));
    // Above the row: the popover's bottom edge sits over the row's top.
    const QRect row(m_list->viewport()->mapToGlobal(m_list->visualItemRect(m_list->item(0)).topLeft()),
                    m_list->visualItemRect(m_list->item(0)).size());
    EXPECT_LT(popover->geometry().bottom(), row.top());
    kestest::pumpFor(300);
    // The modifiers are lifted for the stroke, so a key held down on the desktop cannot turn it
    // into another shortcut.
    ASSERT_TRUE(kestest::xdotool({s("key"), s("--clearmodifiers"), s("Escape")}));
    ASSERT_TRUE(kestest::pumpUntil([&] { return popover.isNull(); }, 5000)) << "Escape did not close it";
    // Escape reaches the popover through the picker's callback, and the close must still be
    // reported exactly once.
    EXPECT_EQ(closed, 1);
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_list->hasFocus() && m_settings.isActiveWindow(); }, 5000))
        << "focus on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    EXPECT_EQ(m_list->currentRow(), 0);
}
