// The extensions sheet in the running program, opened from the Actions pane's footer menu with the
// user's clicks and keys: it lists the built-in extensions and one the user installed, the installed one
// first (sorted by date on first use), each with its subtitle.

#include "PrefsSheetsDesktopFixture.h"

namespace {

using namespace sheetsdesktop;

class KesPrefsSheetsExtensionsListDesktop : public PrefsSheetsDesktop {};

TEST_F(KesPrefsSheetsExtensionsListDesktop, ListsTheBuiltInAndTheInstalledExtensions)
{
    start();
    const QString snippet = writeFile(s("shelf.js"), "// #kestrix.name: Shelf Tool\n"
                                                     "// #kestrix.identifier: com.example.shelf\n"
                                                     "exports.action = (input) => input.text;\n");
    ASSERT_TRUE(install(snippet));
    // The install shows the new action in the Actions pane (it has no settings, so no sheet opens).
    ASSERT_TRUE(kestest::pumpUntil([&] { return shownTexts().contains(s("Shelf Tool")); }, 15000))
        << shownTexts().toStdString();
    ASSERT_EQ(shownWindows(), 1);

    openExtensionsSheet();
    ASSERT_TRUE(showsText(s("Shelf Tool"))) << shownTexts().toStdString();
    const QString texts = shownTexts();
    shoot(s("sheets-extensions-list"));
    // The installed extension, then the built-ins in their registry's order.
    const QStringList rows = {s("Shelf Tool"),  s("Installed just now"),
                              s("Spelling"),    s("Built-in"),
                              s("Search"),      s("Built-in"),
                              s("Open Link"),   s("Built-in"),
                              s("Cut"),         s("Built-in"),
                              s("Copy"),        s("Built-in"),
                              s("Paste"),       s("Built-in"),
                              s("Reveal File"), s("Built-in"),
                              s("Look Up"),     s("Built-in")};
    qsizetype at = 0;
    for (const QString &row : rows) {
        SCOPED_TRACE(row.toStdString());
        const qsizetype found = texts.indexOf(row, at);
        ASSERT_GE(found, at) << texts.toStdString();
        at = found + row.size();
    }
    closeSheet();
}

} // namespace
