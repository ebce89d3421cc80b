// The Actions pane's rename and icon commands over the real actions coordinator and a temporary store:
// the inline rename in the row (its finish rule on the stored layout, one undo step, a menu's closing
// focus survived while it settles), the name popover for a row the list does not show (its empty and
// extension-name rules), and the icon popover holding the icon picker (its fallback icon, Apply as one
// undo step, Escape handing the focus back to the list); rows redrawn when their icon finishes loading.

#include "../popup/IconTestSupport.h"
#include "ActionsPaneCoordinatorSupport.h"

#include "Kes/actionspane/KesLayoutItemEditorPopoverViewController.h"
#include "Kes/actionspane/KesListCellPresentation.h"
#include "Kes/actionspane/KesPrefsPopover.h"
#include "Kes/iconpicker/KesIconPickerViewController.h"
#include "Kes/popup/KesIconHelper.h"
#include "Kes/popup/KesIconNotifier.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>

#include <gtest/gtest.h>

namespace {

using kestest::kCopy;
using kestest::kSearch;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

void press(QWidget *widget, Qt::Key key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &down);
}

class KesPrefsActionsNameAndIconTest : public kestest::ActionsPaneStoreTest {
protected:
    /// A1 (Copy, renamed "Mine"); A2 (Search); F1 { A3 (Copy) }.
    void SetUp() override
    {
        ActionsPaneStoreTest::SetUp();
        addAction("A1", kCopy, "1000")->setName(s("Mine"));
        addAction("A2", kSearch, "2000");
        Item folder = addFolder("F1", "3000");
        folder->setName(s("Tools"));
        addAction("A3", kCopy, "1000", folder);
        save();
        KesPrefsActionsViewController &pane = makePane(QSize(360, 240));
        QApplication::setActiveWindow(pane.view()->window());
        pane.focusActionsList();
        ASSERT_TRUE(kestest::pumpUntil([&] { return pane.outlineView()->hasFocus(); }));
    }
    void TearDown() override
    {
        if (m_pane) {
            if (KesPrefsPopover *popover = m_pane->renamePopover())
                delete popover;
            if (KesPrefsPopover *popover = m_pane->iconPopover())
                delete popover;
        }
        ActionsPaneStoreTest::TearDown();
    }

    KesPrefsItemInfoPtr row(const char *identifier) const
    {
        return m_pane->itemWithLayoutItemIdentifier(s(identifier));
    }
    QString storedName(const char *identifier) const
    {
        return m_coordinator->layoutSnapshot()->itemWithIdentifier(s(identifier))->rawName();
    }
    QString storedIcon(const char *identifier) const
    {
        return m_coordinator->layoutSnapshot()->itemWithIdentifier(s(identifier))->rawIcon();
    }
    /// What the list draws as the row's name.
    QString shownName(const char *identifier) const
    {
        return m_pane->outlineModel()
            ->data(m_pane->outlineModel()->indexForIdentifier(s(identifier)), Qt::DisplayRole)
            .toString();
    }
    /// Starts the inline rename as the Return key does and waits for its field.
    QLineEdit *beginInlineRename(const char *identifier)
    {
        select(s(identifier));
        m_pane->renameItem(row(identifier));
        kestest::pumpUntil(
            [&] { return m_pane->inlineRenameField() && m_pane->inlineRenameField()->hasFocus(); });
        return m_pane->inlineRenameField();
    }
};

} // namespace

TEST_F(KesPrefsActionsNameAndIconTest, InlineRenameFinishesByTheRuleOnTheStoredLayout)
{
    const struct {
        const char *name;
        const char *identifier;
        const char *typed;
        Qt::Key key;
        const char *storedName; // the name the layout keeps afterwards
        bool undoStep;
    } cases[] = {
        {"a new name", "A2", " Shout ", Qt::Key_Return, "Shout", true},
        {"unchanged text applies nothing", "A2", "Shout", Qt::Key_Return, "Shout", false},
        {"cleared with an override restores the extension's name", "A1", "", Qt::Key_Return, "", true},
        {"cleared without an override changes nothing", "A3", "  ", Qt::Key_Return, "", false},
        {"Escape discards", "A3", "Other", Qt::Key_Escape, "", false},
        {"a folder", "F1", "Kit", Qt::Key_Return, "Kit", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int stepsBefore = m_undoStack->count();
        QLineEdit *field = beginInlineRename(c.identifier);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->selectedText(), field->text()) << "all of the name is selected";
        EXPECT_FALSE(m_pane->renamePopover()) << "a shown row renames in place";
        field->setText(s(c.typed));
        press(field, c.key);
        EXPECT_FALSE(m_pane->inlineRenameField());
        EXPECT_TRUE(kestest::pumpUntil([&] { return m_pane->outlineView()->hasFocus(); }))
            << "the list has the focus again";
        EXPECT_EQ(storedName(c.identifier), s(c.storedName));
        EXPECT_EQ(m_undoStack->count(), stepsBefore + (c.undoStep ? 1 : 0));
        if (c.undoStep) {
            EXPECT_EQ(m_undoStack->undoText(), s("Rename"));
        }
    }
    EXPECT_EQ(shownName("A2"), s("Shout"));
    EXPECT_EQ(shownName("A1"), s("Copy"));
    // One undo step each: the folder's old name, then the override of A1, come back.
    m_undoStack->undo();
    EXPECT_EQ(storedName("F1"), s("Tools"));
    m_undoStack->undo();
    EXPECT_EQ(storedName("A1"), s("Mine"));
    EXPECT_EQ(shownName("A1"), s("Mine"));
}

TEST_F(KesPrefsActionsNameAndIconTest, InlineRenameFromTheRowMenuSurvivesTheMenuClosingAndEndsOnAClick)
{
    select(s("A2"));
    KesActionsOutlineView *outline = m_pane->outlineView();
    const QModelIndex index = m_pane->outlineModel()->indexForIdentifier(s("A2"));
    ASSERT_TRUE(outline->openRowMenu(index));
    QPointer<QMenu> menu = outline->openMenu();
    ASSERT_TRUE(menu);
    QAction *rename = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == s("Rename…"))
            rename = action;
    ASSERT_TRUE(rename);
    ASSERT_TRUE(rename->isEnabled());
    // As a menu does: it hides, then its item runs, then the list takes its focus back.
    menu->hide();
    rename->trigger();
    ASSERT_TRUE(kestest::pumpUntil([&] { return m_pane->inlineRenameField(); }));
    QLineEdit *field = m_pane->inlineRenameField();
    // The settings window, inactive while the menu was up, is active again after it; the field has the
    // focus then.
    kestest::pumpFor(20);
    QApplication::setActiveWindow(m_pane->view()->window());
    ASSERT_TRUE(kestest::pumpUntil([&] { return field->hasFocus(); }));
    ASSERT_TRUE(m_pane->isInlineRenameSettlingFocus());
    field->setText(s("Shout"));
    outline->setFocus(Qt::PopupFocusReason);
    EXPECT_TRUE(kestest::pumpUntil([&] { return field->hasFocus(); })) << "the field takes the focus back";
    EXPECT_EQ(m_pane->inlineRenameField(), field);
    EXPECT_EQ(storedName("A2"), QString());

    // Settled, a click elsewhere in the window ends the editing and applies the name.
    ASSERT_TRUE(kestest::pumpUntil([&] { return !m_pane->isInlineRenameSettlingFocus(); }));
    outline->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(kestest::pumpUntil([&] { return !m_pane->inlineRenameField(); }));
    EXPECT_EQ(storedName("A2"), s("Shout"));
    EXPECT_EQ(m_undoStack->undoText(), s("Rename"));
    EXPECT_TRUE(outline->hasFocus()) << "the click keeps its focus";

    // A row that went away before the deferred start renames nothing.
    m_pane->renameItem(row("A1"));
    ASSERT_TRUE(edit(KesLayoutEdit::deleteItemWithIdentifier(s("A1"))));
    kestest::pumpFor(50);
    EXPECT_FALSE(m_pane->inlineRenameField());
    EXPECT_FALSE(m_pane->renamePopover());
}

TEST_F(KesPrefsActionsNameAndIconTest, ARowTheListDoesNotShowRenamesInTheNamePopover)
{
    // A3 is inside the closed folder: no row to edit in, so the popover opens at the pane.
    const struct {
        const char *name;
        const char *typed;
        const char *storedName;
    } cases[] = {
        {"a name of its own", "  Clip ", "Clip"},
        {"the extension's own name removes the override", "Copy", ""},
        {"a new name again", "Clip", "Clip"},
        {"an empty text removes the override", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_pane->renameItem(row("A3"));
        QPointer<KesPrefsPopover> popover = m_pane->renamePopover();
        ASSERT_TRUE(popover);
        EXPECT_FALSE(m_pane->inlineRenameField());
        EXPECT_EQ(popover->style(), KesPrefsPopover::Style::Popup);
        auto *editor = dynamic_cast<KesLayoutItemEditorPopoverViewController *>(popover->content());
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->fallbackName(), s("Copy"));
        EXPECT_EQ(editor->initialName(), storedName("A3"));
        editor->inputField()->setText(s(c.typed));
        editor->applyButton()->click();
        EXPECT_TRUE(kestest::pumpUntil([&] { return popover.isNull(); })) << "Apply closes it";
        EXPECT_EQ(storedName("A3"), s(c.storedName));
    }
    EXPECT_EQ(m_undoStack->undoText(), s("Rename"));

    // Cancel changes nothing; opening the icon popover closes the name popover first.
    m_pane->renameItem(row("A3"));
    QPointer<KesPrefsPopover> name = m_pane->renamePopover();
    ASSERT_TRUE(name);
    const int steps = m_undoStack->count();
    m_pane->changeIconForItem(row("A3"));
    EXPECT_TRUE(kestest::pumpUntil([&] { return name.isNull(); }));
    EXPECT_TRUE(m_pane->iconPopover());
    m_pane->renameItem(row("A3"));
    EXPECT_TRUE(kestest::pumpUntil([&] { return !m_pane->iconPopover(); })) << "and the other way round";
    auto *editor =
        dynamic_cast<KesLayoutItemEditorPopoverViewController *>(m_pane->renamePopover()->content());
    editor->cancelButton()->click();
    EXPECT_TRUE(kestest::pumpUntil([&] { return !m_pane->renamePopover(); }));
    EXPECT_EQ(m_undoStack->count(), steps);
}

TEST_F(KesPrefsActionsNameAndIconTest, TheIconPopoverAppliesOneUndoStepAndEscapeHandsTheFocusBack)
{
    // The picker keeps the item's own icon: the provider's for an action, the folder icon for a folder.
    m_pane->changeIconForItem(row("F1"));
    ASSERT_TRUE(m_pane->iconPopover());
    auto *folderPicker = dynamic_cast<KesIconPickerViewController *>(m_pane->iconPopover()->content());
    ASSERT_TRUE(folderPicker);
    EXPECT_EQ(folderPicker->fallbackIcon(), KesIconHelper::defaultFolderIcon());
    EXPECT_EQ(folderPicker->actionMode(), KesIconPickerViewController::ApplyMode);

    m_pane->changeIconForItem(row("A2"));
    QPointer<KesPrefsPopover> popover = m_pane->iconPopover();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->style(), KesPrefsPopover::Style::Tool);
    EXPECT_EQ(popover->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    auto *picker = dynamic_cast<KesIconPickerViewController *>(popover->content());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->fallbackIcon(), row("A2")->providerIcon());
    // Escape closes it, changes nothing, and the list has the focus again.
    press(popover, Qt::Key_Escape);
    ASSERT_TRUE(kestest::pumpUntil([&] { return popover.isNull(); }));
    EXPECT_TRUE(kestest::pumpUntil([&] { return m_pane->outlineView()->hasFocus(); }));
    EXPECT_EQ(storedIcon("A2"), QString());

    // Characters typed on the Text tab and applied: the action's icon, one undo step.
    m_pane->changeIconForItem(row("A2"));
    popover = m_pane->iconPopover();
    picker = dynamic_cast<KesIconPickerViewController *>(popover->content());
    picker->selectTabFromUser(1);
    picker->textPayloadField()->setText(s("Kx"));
    ASSERT_TRUE(kestest::pumpUntil([&] { return picker->canApply(); }));
    const int steps = m_undoStack->count();
    picker->primaryButton()->click();
    EXPECT_TRUE(kestest::pumpUntil([&] { return popover.isNull(); })) << "Apply closes it";
    EXPECT_EQ(storedIcon("A2"), s("text:Kx"));
    EXPECT_EQ(m_undoStack->count(), steps + 1);
    EXPECT_EQ(m_undoStack->undoText(), s("Change Icon"));
    EXPECT_EQ(row("A2")->iconSpecifierOverride(), s("text:Kx")) << "the row shows it";
    // Opened again, the picker starts from the item's specifier; Reset to Default Icon takes it away.
    m_pane->changeIconForItem(row("A2"));
    picker = dynamic_cast<KesIconPickerViewController *>(m_pane->iconPopover()->content());
    EXPECT_EQ(picker->textPayloadField()->text(), s("Kx"));
    picker->cancelButton()->click();
    EXPECT_TRUE(kestest::pumpUntil([&] { return !m_pane->iconPopover(); }));
    m_pane->resetLayoutItemIconCommand(row("A2"));
    EXPECT_EQ(storedIcon("A2"), QString());
    m_undoStack->undo();
    EXPECT_EQ(storedIcon("A2"), s("text:Kx"));
}

TEST_F(KesPrefsActionsNameAndIconTest, ARowIsRedrawnByItsIndexWhenItsIconFinishesLoading)
{
    runtimetest::LoopbackHttpServer server;
    icontest::serveIconSets(server);
    icontest::useIconSetService(server);
    KesIcon::clearCachesForTesting();
    m_pane->applyIconSpecifierToLayoutItemIdentifier(s("iconify:test:star"), s("A2"));
    m_pane->applyIconSpecifierToLayoutItemIdentifier(s("iconify:test:palette"), s("F1"));
    const KesPrefsLayoutOutlineModel *model = m_pane->outlineModel();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    const KesIcon::Ptr star = std::const_pointer_cast<KesIcon>(row("A2")->displayIcon());
    const KesIcon::Ptr palette = std::const_pointer_cast<KesIcon>(row("F1")->displayIcon());

    // Each row is redrawn once its own icon is in, by its index; nothing is reloaded.
    const auto redrawn = [&] {
        QStringList identifiers;
        for (const QList<QVariant> &signal : std::as_const(changed)) {
            const auto from = signal.at(0).value<QModelIndex>();
            EXPECT_EQ(from, signal.at(1).value<QModelIndex>()) << "one row at a time";
            identifiers.append(model->itemForIndex(from)->layoutItemIdentifier());
        }
        identifiers.sort();
        return identifiers;
    };
    ASSERT_TRUE(kestest::pumpUntil([&] { return redrawn().size() == 2; }, 10000))
        << redrawn().join(' ').toStdString();
    EXPECT_EQ(redrawn(), (QStringList{s("A2"), s("F1")}));
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(star->status(), KesIconStatus::Ready);
    EXPECT_EQ(palette->status(), KesIconStatus::Ready);
    const QImage loaded = KesListCellPresentation::imageForItem(*row("A2"), m_pane->outlineView(), false);
    EXPECT_FALSE(loaded.isNull());

    // Another icon object of the same specifier is no row's icon: its news redraws nothing.
    changed.clear();
    const KesIcon::Ptr other = KesIcon::icon(s("iconify:test:star"));
    ASSERT_NE(other.get(), star.get());
    KesIconNotifier::instance().post(other);
    kestest::pumpFor(200);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(m_pane->rowIdentifiersForUpdatedIcon(star.get()), QStringList{s("A2")});
    KesIcon::clearCachesForTesting();
}
