// An option the user types into an action's settings sheet in the running program reaches the next run
// of that action: the action pastes the selection with the option's value in its place, and the user's
// clipboard comes back as it was.

#include "PrefsSheetsDesktopFixture.h"

namespace {

using namespace sheetsdesktop;

class KesPrefsSheetsOptionRunDesktop : public PrefsSheetsDesktop {};

TEST_F(KesPrefsSheetsOptionRunDesktop, AnOptionChangedInTheSheetReachesTheNextRun)
{
    start();
    const QString snippet = writeFile(
        s("unit.js"), "// #kestrix.name: Unit Demo\n"
                      "// #kestrix.identifier: com.example.unit-demo\n"
                      "// #kestrix.options:\n"
                      "// #kestrix.  - identifier: unit\n"
                      "// #kestrix.    type: string\n"
                      "exports.actions = [{title: 'Unit Demo', after: 'paste-result', code(input, a, b) {\n"
                      "    const options = a && 'unit' in a ? a : b;\n"
                      "    return input.text + '=' + options.unit;\n"
                      "}}];\n");
    ASSERT_TRUE(install(snippet));
    // The install shows the new action's sheet over the Actions pane; the user closes it for now.
    ASSERT_TRUE(windowsShown(2, 15000));
    closeSheet();

    const auto setUnit = [&](const char *unit) {
        openActionSettings(s("unit demo"));
        const XVUIElementRef field = fieldBelow(s("unit"));
        ASSERT_TRUE(field) << shownTexts().toStdString();
        click(field);
        key(s("ctrl+a"));
        type(s(unit));
        shoot(s("sheets-option-") + s(unit));
        closeSheet(); // Ctrl+W commits the field
    };
    ASSERT_NO_FATAL_FAILURE(setUnit("km"));

    ASSERT_TRUE(kestest::xclipWrite("the user's clipboard"));
    const QMap<QString, QByteArray> clipboard = clipboardContents();
    ASSERT_EQ(clipboard.value(s("UTF8_STRING")), QByteArray("the user's clipboard"));
    PopupRun run(s("metre"));
    ASSERT_TRUE(run.app().isReady());
    ASSERT_TRUE(run.press(m_kestrix.pid(), s("Unit Demo"))) << m_kestrix.output().toStdString();
    EXPECT_TRUE(kestest::pumpUntil([&] { return run.app().lastText() == s("metre=km"); }, 8000))
        << run.app().lastText().toStdString() << "\n"
        << m_kestrix.output().toStdString();
    shoot(s("sheets-option-run-km"));
    EXPECT_TRUE(kestest::pumpUntil([&] { return clipboardKeeps(clipboard); }, 3000))
        << describe(clipboardContents()) << " against " << describe(clipboard);
    run.dismiss();

    // Changed again while the program runs on: the next run has the new value.
    showSettings();
    ASSERT_NO_FATAL_FAILURE(setUnit("mi"));
    kestest::xdotool({s("windowactivate"), s("--sync"), QString::number(run.app().windowId())});
    kestest::pumpFor(300);
    ASSERT_TRUE(run.press(m_kestrix.pid(), s("Unit Demo")));
    EXPECT_TRUE(kestest::pumpUntil([&] { return run.app().lastText() == s("metre=km=mi"); }, 8000))
        << run.app().lastText().toStdString();
    EXPECT_TRUE(kestest::pumpUntil([&] { return clipboardKeeps(clipboard); }, 3000))
        << describe(clipboardContents()) << " against " << describe(clipboard);
}

} // namespace
