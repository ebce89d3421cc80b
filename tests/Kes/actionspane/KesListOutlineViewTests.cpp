/*
 * Checks how the outline list turns an item into a painted cell and how the list answers keys,
 * clicks and menus. The first tests need no view: they build a cell presentation or an icon image
 * from a single item and compare the result. The later ones use a fixture that loads a small
 * snapshot tree into a model, shows a real list view and attaches a recording delegate. Input goes
 * in as Qt events, and the outcome is read from the delegate's call list, the two lists filled by
 * the painted buttons, the selection, the open menu or a grabbed picture.
 */
#include "Kes/actionspane/KesListCellPresentation.h"
#include "Kes/actionspane/KesListOutlineView.h"
#include "Kes/actionspane/KesPrefsLayoutOutlineModel.h"
#include "Kes/actionspane/KesPrefsLayoutTree.h"
#include "Kes/popup/KesIcon.h"

#include "Kes/actionspane/ActionsPaneTestSupport.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/prefs/KesPrefsKeyRouter.h"
#include "Kes/prefs/PrefsTestInput.h"
#include "TestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

const QString kCopy = QStringLiteral("app.kestrix.builtin.copy");

// Delivers the event synchronously, so its direct effects can be checked as soon as this returns.
// The point is in the widget's own coordinates; the list tests pass the viewport, which is the
// widget that gets an item view's mouse events.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &point)
{
    // Qt reports the buttons still held after the event, so a release of the only button carries
    // none, while a press or double click carries the left one.
    QMouseEvent event(type, point, widget->mapToGlobal(point), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void mouseClick(QWidget *widget, const QPoint &point)
{
    sendMouse(widget, QEvent::MouseButtonPress, point);
    sendMouse(widget, QEvent::MouseButtonRelease, point);
}

// As the display delivers a double click: press, release, then the second press as a double click.
void mouseDoubleClick(QWidget *widget, const QPoint &point)
{
    mouseClick(widget, point);
    sendMouse(widget, QEvent::MouseButtonDblClick, point);
    sendMouse(widget, QEvent::MouseButtonRelease, point);
}

// Kind 1 is an action, 2 a folder and 3 a separator; only an action carries kCopy and the name
// "Copy". The rows all share the identifier "id", so they suit tests of a single item and not a
// model that finds rows by identifier.
KesPrefsItemInfoPtr row(qint32 kind, const QString &name, std::shared_ptr<const KesIcon> icon = nullptr)
{
    return std::make_shared<KesPrefsItemInfo>(
        "id", kind, kind == 1 ? kCopy : QString(), kind == 1 ? "Copy" : "", name, QString(), nullptr,
        std::move(icon), QString(), QString(), nullptr, 0, kind != 3, false, false, true, true, true);
}

// Leaves the colours, font and the rest at empty defaults, so differences between two results come
// from the item and the subtitle alone.
KesListCellPresentation present(const KesPrefsItemInfo &item, const QString &subtitle = QString())
{
    return KesListCellPresentation::presentationForItem(item, subtitle, QColor(), QString(), nullptr, nullptr,
                                                        QFont(), nullptr, false);
}

// Style 0 is a section break and 1 a page break; insertion point 0 means none, 1 above and 2
// below. Only a section break without an insertion point sets the line flag. With insertion point
// 2 it trades the line for the caption "New Actions" and a down arrow, while a page break keeps
// its own name and appends "New Actions" after a dot.
TEST(ListCellPresentationTest, SeparatorsShowALineOrACaptionAndNothingElse)
{
    struct Case {
        const char *name;
        qint32 style;
        qint32 insertionPoint;
        QString displayName;
        bool line;
        bool caption;
        QString captionText;
        QString arrow;
        QString accessibilityLabel;
    };
    const QList<Case> cases = {
        {"section break", 0, 0, "Section Break", true, false, "", "", "Section Break"},
        {"page break", 1, 0, "Page Break", false, true, "Page Break", "", "Page Break"},
        {"section break holding the insertion point below", 0, 2, "Section Break", false, true, "New Actions",
         "arrow.down", "Section Break, new actions inserted below"},
        {"page break holding the insertion point above", 1, 1, "Page Break", false, true,
         QStringLiteral("Page Break \u00b7 New Actions"), "arrow.up",
         "Page Break, new actions inserted above"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = row(3, c.displayName);
        item->setSeparatorStyle(c.style);
        item->setInsertionPoint(c.insertionPoint);
        // A subtitle is passed on purpose: a separator has to drop it, which an empty one could
        // not show.
        const KesListCellPresentation cell = present(*item, "a subtitle");
        EXPECT_TRUE(cell.isSeparator);
        EXPECT_FALSE(cell.iconVisible);
        EXPECT_TRUE(cell.icon.isNull());
        EXPECT_FALSE(cell.nameVisible);
        EXPECT_FALSE(cell.subtitleVisible);
        EXPECT_EQ(cell.separatorLineVisible, c.line);
        EXPECT_EQ(cell.captionVisible, c.caption);
        EXPECT_EQ(cell.captionText, c.captionText);
        EXPECT_EQ(cell.captionArrowSymbol, c.arrow);
        EXPECT_EQ(cell.accessibilityLabel, c.accessibilityLabel);
    }
}

// Only kind 1 reacts to the enabled flag: a disabled folder or separator keeps the full 0.9. The
// dimmed 0.405 is 45 percent of that 0.9.
TEST(ListCellPresentationTest, OnlyDisabledActionsAreDimmed)
{
    struct Case {
        qint32 kind;
        bool enabled;
        double alpha;
        bool dimmed;
    };
    const QList<Case> cases = {
        {1, true, 0.9, false}, {1, false, 0.405, true}, {2, false, 0.9, false}, {3, false, 0.9, false}};
    for (const Case &c : cases) {
        // Gives each case its own number in a failure: the disabled action prints 10, the enabled
        // one 11, the folder 20 and the separator 30.
        SCOPED_TRACE(c.kind * 10 + c.enabled);
        const auto item = row(c.kind, "Name");
        item->setEnabled(c.enabled);
        const KesListCellPresentation cell = present(*item);
        EXPECT_DOUBLE_EQ(cell.iconAlpha, c.alpha);
        EXPECT_EQ(cell.drawnEnabled, !c.dimmed);
        ASSERT_FALSE(cell.title.runs().isEmpty());
        // Compares a comparison with the expected flag, so it checks both directions: a dimmed
        // title must use the secondary label colour and an undimmed one must not.
        EXPECT_EQ(cell.title.runs()[0].format.foreground().color() == KesPrefsColors::secondaryLabel(nullptr),
                  c.dimmed);
    }
}

TEST(ListCellPresentationTest, FoldersShowTheFolderIconInTheSecondaryColourAndActionsTheirOwn)
{
    // The most opaque pixel of an icon: its colour at full coverage.
    const auto strongest = [](const QImage &image) {
        // Starts fully transparent and replaces the colour only for a strictly higher alpha, so
        // the first of equally opaque pixels wins and an empty image returns the transparent
        // start.
        QColor best(0, 0, 0, 0);
        // This format is not premultiplied, so a faint pixel still reads with its full colour and
        // can be compared with a palette colour.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x)
                if (qAlpha(argb.pixel(x, y)) > best.alpha())
                    best = QColor::fromRgba(argb.pixel(x, y));
        return best;
    };
    const QColor secondary = KesPrefsColors::secondaryLabel(nullptr);
    ASSERT_LT(secondary.alpha(), 255) << "the secondary label colour is the label's, fainter";
    const QColor folder = strongest(KesListCellPresentation::imageForItem(*row(2, "Tools"), nullptr, false));
    // The alpha may differ by two steps to allow for rounding while painting. The next check needs
    // no alpha, since rgb() reports a colour as opaque.
    EXPECT_NEAR(folder.alpha(), secondary.alpha(), 2);
    EXPECT_EQ(folder.rgb(), secondary.rgb());

    const QColor label = QApplication::palette().color(QPalette::Text);
    const auto star = row(1, "Copy", KesIcon::icon(QStringLiteral("symbol:star.fill")));
    const QColor action = strongest(KesListCellPresentation::imageForItem(*star, nullptr, false));
    EXPECT_EQ(action.alpha(), 255);
    EXPECT_EQ(action.rgb(), label.rgb());
    // A folder with an icon of the user's shows that icon, in the label colour.
    star->setKind(2);
    star->setIconSpecifierOverride(QStringLiteral("symbol:star.fill"));
    // The comparison includes alpha, so the fainter tint of a plain folder icon would fail here.
    EXPECT_EQ(strongest(KesListCellPresentation::imageForItem(*star, nullptr, false)), action);
}

TEST(ListCellPresentationTest, FailedIconsExplainThemselvesInTheirToolTip)
{
    // This specifier has 67 characters, 7 for the prefix and 60 for the x's. The tool tip keeps
    // the first 50, the prefix and 43 x's, and then puts an ellipsis inside the brackets; the
    // short "nonsense" stays whole.
    const QString longSpecifier = QStringLiteral("symbol:") + QString(60, QLatin1Char('x'));
    const QString message = KesIconErrorMessage(KesIconErrorInvalidSpecifier);
    ASSERT_FALSE(message.isEmpty());
    EXPECT_EQ(present(*row(1, "A", KesIcon::invalidSpecifierIconWithSpecifier("nonsense"))).iconToolTip,
              message + " [nonsense]");
    EXPECT_EQ(present(*row(1, "A", KesIcon::invalidSpecifierIconWithSpecifier(longSpecifier))).iconToolTip,
              message + " [" + longSpecifier.left(50) + QStringLiteral("\u2026]"));
    // A working icon, no icon, and a folder's icon say nothing.
    EXPECT_EQ(present(*row(1, "A", KesIcon::icon(QStringLiteral("symbol:star")))).iconToolTip, "");
    EXPECT_EQ(present(*row(1, "A")).iconToolTip, "");
    EXPECT_EQ(present(*row(2, "F", KesIcon::invalidSpecifierIconWithSpecifier("nonsense"))).iconToolTip, "");
}

// An empty subtitle hides the subtitle line, and a shown one stays out of the accessibility label,
// which remains the plain name.
TEST(ListCellPresentationTest, SubtitlesAndAccessibilityLabels)
{
    const auto action = row(1, "Copy");
    EXPECT_FALSE(present(*action).subtitleVisible);
    const KesListCellPresentation withSubtitle = present(*action, "Based on Copy");
    EXPECT_TRUE(withSubtitle.subtitleVisible);
    EXPECT_EQ(withSubtitle.subtitle, "Based on Copy");
    EXPECT_EQ(withSubtitle.accessibilityLabel, "Copy");
    // The insertion point speaks only for separators.
    action->setInsertionPoint(2);
    EXPECT_EQ(KesListCellPresentation::accessibilityLabelForItem(*action), "Copy");
}

// The list's owner, recording what reached it; each key answers as the test sets.
class RecordingDelegate : public KesListOutlineViewDelegate {
public:
    // Hands a new menu to the caller, which then owns it. The log entry is made regardless of the
    // handles switch, which governs only the key calls.
    std::unique_ptr<QMenu> listOutlineViewContextMenuForEvent(KesListOutlineView *,
                                                              QContextMenuEvent *) override
    {
        calls.append("context");
        auto menu = std::make_unique<QMenu>();
        menu->addAction("Rename");
        return menu;
    }
    bool listOutlineViewOpenRowMenuForSelection(KesListOutlineView *) override { return record("rowmenu"); }
    bool listOutlineViewPerformDefaultActionForItem(KesListOutlineView *,
                                                    const KesPrefsItemInfoPtr &item) override
    {
        calls.append("default " + item->layoutItemIdentifier());
        return true;
    }
    bool listOutlineViewReturnKeyForSelection(KesListOutlineView *) override { return record("return"); }
    bool listOutlineViewSpaceKeyForSelection(KesListOutlineView *) override { return record("space"); }
    bool listOutlineViewOpenKeyForSelection(KesListOutlineView *) override { return record("open"); }

    // With handles set to false the delegate still logs the key but declines it, which leaves the
    // list free to use the row's painted buttons instead.
    bool record(const QString &call)
    {
        calls.append(call);
        return handles;
    }
    QStringList calls;
    bool handles = true;
};

// The tree holds action a, collapsed folder f with action b inside, separator s and action c. Each
// test starts with a as the current row in an active, focused view.
class ListOutlineViewTest : public ::testing::Test {
protected:
    ListOutlineViewTest()
        : tree(KesLayoutSnapshot({action("a", kCopy, "Copy"),
                                  folder("f", "Tools", {action("b", kCopy, "Copy 2")}), separator("s", 1, 2),
                                  action("c", kCopy, "Copy 3")}),
               providers())
    {
        model.reload(tree);
        view.setModel(&model);
        view.setListDelegate(delegate);
        // Only action rows get a button and a menu; folders and separators return an empty
        // configuration. The callbacks hold the item by shared pointer, so it stays alive as long
        // as they do, and they record its identifier so that a test sees which row acted.
        view.cellDelegate()->setConfigurer([this](const KesPrefsItemInfoPtr &item) {
            KesListCellDelegate::Configuration configuration;
            if (item->kind() == 1) {
                configuration.button = KesListCellButtonItem::plainButtonWithImage(
                    gear(), QString(), "Action Settings",
                    [this, item] { pressed.append(item->layoutItemIdentifier()); });
                configuration.menu =
                    KesListCellButtonItem::menuButtonWithImage(gear(), QString(), "More", [this, item] {
                        // The menu is made anew for each request and handed over to the requester,
                        // so nothing is kept here between two openings.
                        auto menu = std::make_unique<QMenu>();
                        QAction *duplicate = menu->addAction("Duplicate");
                        duplicate->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_D));
                        // The connection has no receiver object and lasts as long as the Duplicate
                        // action, which belongs to its menu.
                        QObject::connect(duplicate, &QAction::triggered,
                                         [this, item] { duplicated.append(item->layoutItemIdentifier()); });
                        return menu;
                    });
            }
            return configuration;
        });
        // Leaves empty space under the collapsed rows, which the double click test needs for a
        // click that hits no row.
        view.resize(320, 200);
    }
    // Activation may arrive later from the platform, so both steps pump events until they hold.
    // The window comes first, because a widget has no application focus while its window is
    // inactive.
    void SetUp() override
    {
        view.show();
        view.activateWindow();
        ASSERT_TRUE(kestest::pumpUntil([&] { return view.isActiveWindow(); }));
        view.setFocus();
        ASSERT_TRUE(kestest::pumpUntil([&] { return view.hasFocus(); }));
        view.setCurrentIndex(model.indexForIdentifier("a"));
    }
    // Runs before the members are destroyed, so a menu left open by a failed test closes while the
    // view still exists.
    ~ListOutlineViewTest() override
    {
        if (QMenu *menu = view.openMenu())
            menu->hide();
    }
    // Is called while the tree is being constructed; being static, it cannot touch members that do
    // not exist yet. The source knows kCopy alone, which all three actions of the tree use.
    static std::shared_ptr<FakeProviderSource> providers()
    {
        auto source = std::make_shared<FakeProviderSource>();
        source->add(kCopy, "Copy");
        return source;
    }
    // A new pixmap has undefined content, so it is cleared to transparent before the disc is
    // painted.
    static QIcon gear()
    {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setBrush(Qt::black);
        painter.drawEllipse(2, 2, 12, 12);
        return QIcon(pixmap);
    }
    // Asks the cell delegate for the place of the menu button or, with false, of the plain one, so
    // the tests follow its layout instead of fixed positions. The result is in viewport
    // coordinates, as visualRect is.
    QRect buttonRect(const QString &identifier, bool menu)
    {
        const QModelIndex index = model.indexForIdentifier(identifier);
        return view.cellDelegate()->buttonRect(
            view.visualRect(index), view.cellDelegate()->presentationForIndex(index, &view, false), menu);
    }

    KesPrefsLayoutTree tree;
    KesPrefsLayoutOutlineModel model;
    // Members are destroyed in reverse order, so the view goes before the model it shows, and the
    // model before the tree.
    KesListOutlineView view;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    QStringList pressed;
    QStringList duplicated;
};

TEST_F(ListOutlineViewTest, RowsReadTheirCellLabelsToScreenReaders)
{
    // The separator was made with style 1 and insertion point 2, hence "Page Break" and "below".
    // The model gives the spoken label here and not the caption with the dot.
    EXPECT_EQ(model.indexForIdentifier("s").data(Qt::AccessibleTextRole).toString(),
              "Page Break, new actions inserted below");
    EXPECT_EQ(model.indexForIdentifier("a").data(Qt::AccessibleTextRole).toString(), "Copy");
}

// The delegate handles every key it is asked about here. The modifiers have to fit: Ctrl+O opens,
// but Ctrl+Shift+O does not ask, while the keypad flag on Enter makes no difference.
TEST_F(ListOutlineViewTest, KeyTable)
{
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString call; // empty: the delegate is not asked
    };
    const QList<Case> cases = {
        {"Return", Qt::Key_Return, Qt::NoModifier, "return"},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "return"},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, ""},
        {"Space", Qt::Key_Space, Qt::NoModifier, "space"},
        {"Alt+Space", Qt::Key_Space, Qt::AltModifier, ""},
        {"Ctrl+O", Qt::Key_O, Qt::ControlModifier, "open"},
        {"Ctrl+Down", Qt::Key_Down, Qt::ControlModifier, "open"},
        {"Ctrl+Shift+O", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, ""},
        {"Menu", Qt::Key_Menu, Qt::NoModifier, "rowmenu"},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, "rowmenu"},
        {"F10", Qt::Key_F10, Qt::NoModifier, ""},
        {"Ctrl+Return, the other system's row menu key", Qt::Key_Return, Qt::ControlModifier, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        delegate->calls.clear();
        prefstest::keyClick(&view, c.key, c.modifiers);
        // Joining the log also catches repeats: a key reported twice would read "open,open".
        EXPECT_EQ(delegate->calls.join(","), c.call);
    }
    // A key the delegate has handled must not also press a painted button or open its menu.
    EXPECT_TRUE(pressed.isEmpty());
    EXPECT_FALSE(view.openMenu());
}

// Duplicate exists only in the menu that the configurer makes on request, so Ctrl+D can reach it
// only by having the current row's menu made and triggering the action without showing it.
TEST_F(ListOutlineViewTest, TheSelectedRowsMenuShortcutsWorkWhileItIsClosed)
{
    KesPrefsKeyRouter router;
    router.addWindow(&view);
    // Moves away from the starting row a, so the result proves that the current row counts and not
    // the first one.
    view.setCurrentIndex(model.indexForIdentifier("c"));
    prefstest::keyClick(&view, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(duplicated, QStringList{"c"});
    EXPECT_FALSE(view.openMenu());
    // A folder's row paints no menu: nothing to perform.
    view.setCurrentIndex(model.indexForIdentifier("f"));
    prefstest::keyClick(&view, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(duplicated, QStringList{"c"});
}

TEST_F(ListOutlineViewTest, PaintedButtonsAnswerTheirKeysWhenTheDelegateDoesNot)
{
    // The delegate now declines, so Ctrl+O falls to the plain button of row a and Shift+F10 to its
    // menu button.
    delegate->handles = false;
    prefstest::keyClick(&view, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(pressed, QStringList{"a"});
    prefstest::keyClick(&view, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(view.openMenu());
    EXPECT_TRUE(view.openMenu()->isVisible());
    EXPECT_EQ(view.openMenu()->actions().value(0)->text(), "Duplicate");
    // An open popup takes the keyboard, so it is closed before the next key is sent to the list.
    view.openMenu()->hide();
    // A folder has no buttons: the keys go on to the tree.
    view.setCurrentIndex(model.indexForIdentifier("f"));
    prefstest::keyClick(&view, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(pressed, QStringList{"a"});
}

TEST_F(ListOutlineViewTest, ClicksSelectTheRowBeforeItsButtonActs)
{
    // Row a is current at this point, so finding c selected afterwards shows that the click on the
    // button moved the selection.
    mouseClick(view.viewport(), buttonRect("c", false).center());
    EXPECT_EQ(pressed, QStringList{"c"});
    ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(view.selectionModel()->selectedRows()[0], model.indexForIdentifier("c"));

    mouseClick(view.viewport(), buttonRect("a", true).center());
    // The menu is already open when the click returns, so opening it must not block until it
    // closes, or this test would hang.
    ASSERT_TRUE(view.openMenu());
    EXPECT_EQ(view.selectionModel()->selectedRows()[0], model.indexForIdentifier("a"));
    view.openMenu()->hide();
}

TEST_F(ListOutlineViewTest, DoubleClicksPerformTheDefaultActionAndNeverToggleAFolder)
{
    const QModelIndex folderIndex = model.indexForIdentifier("f");
    // The check after the double click means something only if the folder starts out collapsed.
    ASSERT_FALSE(view.isExpanded(folderIndex));
    mouseDoubleClick(view.viewport(), view.visualRect(folderIndex).center());
    // One entry is expected, although the helper sends two presses and two releases.
    EXPECT_EQ(delegate->calls, QStringList{"default f"});
    EXPECT_FALSE(view.isExpanded(folderIndex));
    delegate->calls.clear();
    // Four pixels above the viewport's bottom edge lies below the last row, so there is no item to
    // act on.
    mouseDoubleClick(view.viewport(), QPoint(10, view.viewport()->height() - 4));
    EXPECT_TRUE(delegate->calls.isEmpty());
}

TEST_F(ListOutlineViewTest, ContextMenusPopUpAndFocusComesBack)
{
    view.setRestoresFocusAfterContextMenu(true);
    const QPoint point = view.visualRect(model.indexForIdentifier("c")).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, view.viewport()->mapToGlobal(point));
    QApplication::sendEvent(view.viewport(), &event);
    EXPECT_EQ(delegate->calls, QStringList{"context"});
    // The guarded pointer turns null once the menu is deleted, which the pump below waits for; a
    // plain pointer would dangle.
    QPointer<QMenu> menu = view.openMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->actions().value(0)->text(), "Rename");
    // Takes the focus away by hand, so the last check can pass only if the list takes it back
    // after the menu has closed.
    view.clearFocus();
    menu->hide();
    EXPECT_TRUE(kestest::pumpUntil([&] { return !menu; }));
    // The list is its window's focus again, whenever the platform makes that window active.
    EXPECT_TRUE(kestest::pumpUntil([&] { return view.focusWidget() == &view; }));
}

// The width equals the text advance of "Copy" exactly, so icon, padding and buttons are not part
// of the rectangle. An index without an item gives an invalid rectangle.
TEST_F(ListOutlineViewTest, TheNameRectangleCoversTheOwnNameOnly)
{
    const QModelIndex index = model.indexForIdentifier("a");
    const QRect name = view.nameTextVisibleRect(index);
    EXPECT_EQ(name.width(), QFontMetrics(view.font()).horizontalAdvance("Copy"));
    EXPECT_TRUE(view.visualRect(index).contains(name));
    EXPECT_FALSE(view.nameTextVisibleRect(QModelIndex()).isValid());
}

TEST_F(ListOutlineViewTest, RowsAreDrawnAsTheUserSeesThem)
{
    view.expandAll();
    // The selection sits on b, the row above the separator, so its highlight stays off the
    // separator whose pixels are sampled below.
    view.setCurrentIndex(model.indexForIdentifier("b"));
    EXPECT_EQ(view.sizeHintForRow(0), 24);
    const QImage shot = view.viewport()->grab().toImage();
    const QString dir = QCoreApplication::applicationDirPath() + "/artefacts";
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(dir + "/actionspane-list.png"));
    // The page break with the insertion point draws its lines in the row's middle, left and right of
    // the caption; the row above and below it stays clear there.
    const QRect separatorRow = view.visualRect(model.indexForIdentifier("s"));
    // Two pixels in from the row's corner lies clear of line and caption, so this pixel gives the
    // background. At 20 pixels from either side the middle must differ from it, while the same
    // column near the top must match it.
    const QColor background = shot.pixelColor(separatorRow.left() + 2, separatorRow.top() + 2);
    EXPECT_NE(shot.pixelColor(separatorRow.left() + 20, separatorRow.center().y()), background);
    EXPECT_NE(shot.pixelColor(separatorRow.right() - 20, separatorRow.center().y()), background);
    EXPECT_EQ(shot.pixelColor(separatorRow.left() + 20, separatorRow.top() + 2), background);
}

} // namespace
