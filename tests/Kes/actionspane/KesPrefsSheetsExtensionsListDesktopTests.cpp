// The extensions sheet in the running program, opened from the Actions pane's footer menu with the
// user's clicks and keys: it lists the built-in extensions and one the user installed, the installed one
// first (sorted by date on first use), each with its subtitle; "Sort by Name" sorts them by name and is
// kept in the settings; a row's "Extension Info" opens the extension's information sheet on top, whose
// instance row opens the action's settings.

#include "PrefsSheetsDesktopFixture.h"

namespace {

using namespace sheetsdesktop;

class KesPrefsSheetsExtensionsListDesktop : public PrefsSheetsDesktop {
protected:
    /// Whether the texts show in this order (each after the one before it).
    static void expectInOrder(const QString &texts, const QStringList &expected)
    {
        qsizetype at = 0;
        for (const QString &text : expected) {
            SCOPED_TRACE(text.toStdString());
            const qsizetype found = texts.indexOf(text, at);
            ASSERT_GE(found, at) << texts.toStdString();
            at = found + text.size();
        }
    }
};

TEST_F(KesPrefsSheetsExtensionsListDesktop, ListsTheBuiltInAndTheInstalledExtensions)
{
    start();
    const QString snippet = writeFile(s("shelf.js"), "// #kestrix.name: Shelf Tool\n"
                                                     "// #kestrix.identifier: com.example.shelf\n"
                                                     "// #kestrix.options:\n"
                                                     "// #kestrix.  - identifier: shelf\n"
                                                     "// #kestrix.    type: string\n"
                                                     "exports.action = (input) => input.text;\n");
    ASSERT_TRUE(install(snippet));
    // The install shows the new action in the Actions pane with its settings sheet over it.
    ASSERT_TRUE(windowsShown(2, 15000));
    closeSheet();

    openExtensionsSheet();
    ASSERT_TRUE(showsText(s("Shelf Tool"))) << shownTexts().toStdString();
    // The sheet's texts follow the Actions pane's rows.
    const QString texts = shownTexts().mid(shownTexts().indexOf(s("Extensions")));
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
    expectInOrder(texts, rows);
    EXPECT_FALSE(storedSettings().contains(s("ExtensionsSortOrder"))) << "by date, the default";

    // "Sort by Name" from the sort button's menu: by name at once, and kept.
    click(element("AXButton", s("Sort")));
    key(s("Down"));
    key(s("Return"));
    ASSERT_TRUE(
        kestest::pumpUntil([&] { return storedSettings().value(s("ExtensionsSortOrder")) == 0; }, 5000));
    kestest::pumpFor(300);
    expectInOrder(shownTexts().mid(shownTexts().indexOf(s("Extensions"))),
                  {s("Copy"), s("Cut"), s("Look Up"), s("Open Link"), s("Paste"), s("Reveal File"),
                   s("Search"), s("Shelf Tool"), s("Spelling")});
    shoot(s("sheets-extensions-by-name"));

    // The installed row's menu (the Menu key), its "Extension Info": the information sheet on top.
    // The Actions pane has a row of that name too: the sheet's is the later one.
    const QList<XVUIElementRef> shelfRows = elements("AXCell", s("Shelf Tool"));
    ASSERT_EQ(shelfRows.size(), 2);
    click(shelfRows.last());
    EXPECT_TRUE(shelfRows.last()->selected());
    key(s("Menu"));
    key(s("Down"));
    key(s("Return"));
    ASSERT_TRUE(windowsShown(3)) << "the information sheet stacks on the extensions sheet";
    ASSERT_TRUE(showsText(s("Extension Info"))) << shownTexts().toStdString();
    const QString info = shownTexts();
    expectInOrder(info.mid(info.indexOf(s("Extension Info"))),
                  {s("General"), s("Installation"), s("Capabilities"), s("Instances")});
    shoot(s("sheets-extension-info"));
    EXPECT_FALSE(m_kestrix.output().contains(s("Could not find symbol name")))
        << m_kestrix.output().toStdString();
    // Its instance has settings: the gear opens the action's settings sheet.
    const XVUIElementRef gear = element("AXButton", s("Settings for \"Shelf Tool\""));
    ASSERT_TRUE(gear) << shownTexts().toStdString();
    click(gear);
    ASSERT_TRUE(kestest::pumpUntil([&] { return element("AXStaticText", s("shelf"), 200) != nullptr; }, 8000))
        << "the action settings sheet\n"
        << shownTexts().toStdString();
    shoot(s("sheets-extension-info-settings"));
    closeSheet();
}

} // namespace
