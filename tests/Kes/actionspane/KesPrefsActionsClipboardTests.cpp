// The Actions pane's own clipboard over the real actions coordinator and a temporary store: Ctrl+C, Ctrl+X
// and Ctrl+V on the outline (the system clipboard keeps every type and byte the user put there), where a
// paste goes, what each command allows, and one undo step for each paste.

#include "ActionsPaneCoordinatorSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using kestest::kCopy;
using kestest::kSearch;
using kestest::kSpell;
using Edit = KesLayoutEdit;
using Mode = KesPrefsActionsClipboard::Mode;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

/// Every type on the system clipboard with its bytes.
QMap<QString, QByteArray> systemClipboard()
{
    QMap<QString, QByteArray> contents;
    if (const QMimeData *data = QGuiApplication::clipboard()->mimeData())
        for (const QString &format : data->formats())
            contents.insert(format, data->data(format));
    return contents;
}

const QString kMulti = QStringLiteral("app.kestrix.builtin.example-multi");

/// An action that may have several instances, so that it can be copied.
class MultiInstanceProvider : public FakeProvider {
public:
    MultiInstanceProvider() : FakeProvider(kMulti, "Multi") {}
    bool offersMultipleInstances() const override { return true; }
};

class KesPrefsActionsClipboardTest : public kestest::ActionsPaneStoreTest {
protected:
    void SetUp() override
    {
        ActionsPaneStoreTest::SetUp();
        m_registry = std::make_shared<FakeRegistry>(QList<KesActionProviderPtr>{
            std::make_shared<FakeProvider>(kCopy, "Copy"), std::make_shared<FakeProvider>(kSearch, "Search"),
            std::make_shared<FakeProvider>(kSpell, "Spell"), std::make_shared<MultiInstanceProvider>()});
        m_coordinator =
            std::make_shared<KesActionsCoordinator>(m_store, QList<KesActionProviderRegistryPtr>{m_registry});
        m_services = std::make_unique<kestest::CoordinatorPrefsServices>(m_coordinator);
    }
    /// A1; F1 { A2; F2 { A3 }; H1 (hidden: its extension is not installed) }; S1; X1; X2; X3 (instances
    /// of an action that may have several).
    void seed()
    {
        addAction("A1", kCopy, "1000");
        Item f1 = addFolder("F1", "2000");
        addAction("A2", kSearch, "1000", f1);
        Item f2 = addFolder("F2", "2000", f1);
        addAction("A3", kSpell, "1000", f2);
        addAction("H1", s("com.example.not-installed"), "3000", f1);
        addSeparator("S1", QString(), "3000");
        for (int i = 1; i <= 3; ++i)
            addAction(QStringLiteral("X%1").arg(i), kMulti, QByteArray::number(3000 + i * 10).constData())
                ->setCanonical(false);
        save();
    }
    /// The outline, each row a pasted copy has made named NEW.
    QString outlineWithNew() const
    {
        static const QStringList known{"A1", "F1", "A2", "F2", "A3", "H1", "S1", "X1", "X2", "X3"};
        QString text = outlineText();
        for (const QString &identifier : m_coordinator->layoutSnapshot()->itemsByIdentifier().keys())
            if (!known.contains(identifier))
                text.replace(identifier, QStringLiteral("NEW"));
        return text;
    }
    /// The children of a layout item in the store (hidden ones too); "" for the top level.
    QStringList storeChildren(const QString &parent) const
    {
        const auto snapshot = m_coordinator->layoutSnapshot();
        const QList<KesLayoutSnapshotItemPtr> items =
            parent.isEmpty() ? snapshot->rootItems() : snapshot->itemWithIdentifier(parent)->children();
        QStringList identifiers;
        for (const KesLayoutSnapshotItemPtr &item : items)
            identifiers.append(item->identifier());
        return identifiers;
    }
    void key(Qt::Key key, bool autoRepeat = false)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, QString(), autoRepeat);
        QApplication::sendEvent(m_pane->outlineView(), &press);
    }
    /// The enabled state of each of the outline's edit items: "Cut Copy -Paste Move Here" style.
    QString editItems() const
    {
        QMenu menu;
        m_pane->outlineView()->addEditItemsToMenu(&menu);
        QStringList items;
        for (const QAction *action : menu.actions())
            items.append((action->isEnabled() ? "" : "-") + action->text().section('\t', 0, 0));
        return items.join(' ');
    }
};

TEST_F(KesPrefsActionsClipboardTest, CtrlCAndCtrlVCopyARowInThePaneAndLeaveTheSystemClipboardAlone)
{
    seed();
    KesPrefsActionsViewController &pane = makePane(QSize(320, 400));
    // What the user copied elsewhere: two types, one of them binary.
    auto *mine = new QMimeData;
    mine->setText(s("the user's text"));
    mine->setData(s("application/x-example"), QByteArray("\x00\x01\xff", 3));
    QGuiApplication::clipboard()->setMimeData(mine);
    const QMap<QString, QByteArray> before = systemClipboard();
    ASSERT_EQ(before.value(s("text/plain")), QByteArray("the user's text"));
    pane.outlineView()->setFocus();

    select("X1");
    key(Qt::Key_C);
    EXPECT_EQ(pane.clipboard().layoutItemIdentifier(), s("X1"));
    EXPECT_EQ(pane.clipboard().mode(), Mode::Copy);
    EXPECT_EQ(systemClipboard(), before) << "a row copied in the pane goes nowhere else";
    EXPECT_EQ(m_services->appliedEdits, 0);

    // Two pastes make two copies, each selected after its paste, each one undo step.
    select("A1");
    key(Qt::Key_V);
    EXPECT_EQ(outlineWithNew(), s("A1 NEW* F1{A2 F2{A3}} S1 X1 X2 X3"));
    key(Qt::Key_V);
    EXPECT_EQ(outlineWithNew(), s("A1 NEW NEW* F1{A2 F2{A3}} S1 X1 X2 X3"));
    EXPECT_EQ(m_undoStack->count(), 2);
    EXPECT_EQ(m_undoStack->undoText(), s("Duplicate"));
    // Holding the key down pastes once.
    const int applied = m_services->appliedEdits;
    key(Qt::Key_V, true);
    EXPECT_EQ(m_services->appliedEdits, applied);
    m_undoStack->undo();
    EXPECT_EQ(outlineWithNew(), s("A1 NEW* F1{A2 F2{A3}} S1 X1 X2 X3"));
    m_undoStack->undo();
    EXPECT_EQ(outlineText(), s("A1* F1{A2 F2{A3}} S1 X1 X2 X3"));
    EXPECT_EQ(systemClipboard(), before);

    // The filter field keeps its own keys: Ctrl+C there copies its text, the pane's clipboard stays.
    pane.filterField()->setFocus();
    QTest::keyClicks(pane.filterField(), s("X2"));
    pane.filterField()->selectAll();
    QTest::keyClick(pane.filterField(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), s("X2"));
    EXPECT_EQ(pane.clipboard().layoutItemIdentifier(), s("X1"));
    EXPECT_EQ(m_undoStack->index(), 0);
}

TEST_F(KesPrefsActionsClipboardTest, ACutRowMovesOnceAndIsForgotten)
{
    seed();
    KesPrefsActionsViewController &pane = makePane(QSize(320, 400));
    const QString layout = snapshotText();
    select("X2");
    key(Qt::Key_X);
    EXPECT_EQ(pane.clipboard().mode(), Mode::Cut);
    EXPECT_EQ(outlineText(), s("A1 F1{A2 F2{A3}} S1 X1 X2* X3")) << "a cut row stays until it is pasted";
    select("A1");
    key(Qt::Key_V);
    EXPECT_EQ(outlineText(), s("A1 X2* F1{A2 F2{A3}} S1 X1 X3"));
    EXPECT_TRUE(pane.clipboard().isEmpty());
    EXPECT_EQ(m_undoStack->count(), 1);
    EXPECT_EQ(m_undoStack->undoText(), s("Move"));
    // A second paste has nothing to paste.
    const int applied = m_services->appliedEdits;
    key(Qt::Key_V);
    EXPECT_EQ(m_services->appliedEdits, applied);
    EXPECT_EQ(editItems(), s("Cut Copy -Paste -Move Here"));

    m_undoStack->undo();
    EXPECT_EQ(snapshotText(), layout);
    EXPECT_EQ(outlineText(), s("A1* F1{A2 F2{A3}} S1 X1 X2 X3"));
}

TEST_F(KesPrefsActionsClipboardTest, WhereAPasteGoes)
{
    seed();
    const struct {
        const char *name;
        const char *cut;
        QStringList expanded;
        const char *selected; // "" for none
        const char *outline;
        const char *parent; // the moved row's parent in the store, "" for the top level
        QStringList children;
    } cases[] = {
        {"nothing selected: the end",
         "A1",
         {},
         "",
         "F1{A2 F2{A3}} S1 X1 X2 X3 A1*",
         "",
         {"F1", "S1", "X1", "X2", "X3", "A1"}},
        {"an open folder: its top",
         "X1",
         {"F1"},
         "F1",
         "A1 F1+{X1* A2 F2{A3}} S1 X2 X3",
         "F1",
         {"X1", "A2", "F2", "H1"}},
        {"a closed folder: after it",
         "X1",
         {},
         "F1",
         "A1 F1{A2 F2{A3}} X1* S1 X2 X3",
         "",
         {"A1", "F1", "X1", "S1", "X2", "X3"}},
        // After the last row the user sees in F1, before the action hidden there.
        {"after a folder's last row",
         "X1",
         {"F1"},
         "F2",
         "A1 F1+{A2 F2{A3} X1*} S1 X2 X3",
         "F1",
         {"A2", "F2", "X1", "H1"}},
        {"a row within a folder",
         "A3",
         {"F1", "F2"},
         "A2",
         "A1 F1+{A2 A3* F2+} S1 X1 X2 X3",
         "F1",
         {"A2", "A3", "F2", "H1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_pane.reset();
        KesPrefsActionsViewController &pane = makePane(QSize(320, 400));
        for (const QString &folder : c.expanded)
            expand(folder);
        select(s(c.cut));
        pane.cutSelectedLayoutItem();
        if (*c.selected)
            select(s(c.selected));
        else
            pane.outlineView()->selectionModel()->clearSelection();
        EXPECT_TRUE(pane.canPasteClipboardItem());
        pane.pasteClipboardItem();
        EXPECT_EQ(outlineText(), s(c.outline));
        EXPECT_EQ(storeChildren(s(c.parent)), c.children);
        m_undoStack->undo();
        m_undoStack->clear();
    }
}

TEST_F(KesPrefsActionsClipboardTest, WhatTheEditItemsAllow)
{
    seed();
    KesPrefsActionsViewController &pane = makePane(QSize(320, 400));
    EXPECT_EQ(editItems(), s("-Cut -Copy -Paste -Move Here")) << "nothing selected, nothing stashed";

    // A copied folder cannot be pasted, but it can be moved here.
    select("F2");
    pane.copySelectedLayoutItem();
    select("X3");
    EXPECT_EQ(editItems(), s("Cut Copy -Paste Move Here"));
    pane.moveClipboardItemHere();
    EXPECT_EQ(outlineText(), s("A1 F1+{A2} S1 X1 X2 X3 F2*{A3}")) << "the folder it left opens";
    EXPECT_EQ(pane.clipboard().layoutItemIdentifier(), s("F2")) << "a copy stays remembered";
    m_undoStack->undo();

    // A cut folder goes neither into itself nor into a folder inside it.
    expand("F1");
    expand("F2");
    select("F1");
    pane.cutSelectedLayoutItem();
    for (const char *inside : {"F1", "A2", "F2", "A3"}) {
        SCOPED_TRACE(inside);
        select(s(inside));
        EXPECT_EQ(editItems(), s("Cut Copy -Paste -Move Here"));
    }
    select("X1");
    EXPECT_EQ(editItems(), s("Cut Copy Paste Move Here"));

    // While filtering nothing is allowed, and Ctrl+C does not stash.
    pane.filterField()->setText(s("X"));
    select("X1");
    EXPECT_EQ(editItems(), s("-Cut -Copy -Paste -Move Here"));
    key(Qt::Key_C);
    EXPECT_EQ(pane.clipboard().layoutItemIdentifier(), s("F1"));
    pane.clearFilter();

    // A remembered row that is deleted is forgotten.
    select("X1");
    pane.copySelectedLayoutItem();
    ASSERT_TRUE(pane.deleteItem(pane.itemWithLayoutItemIdentifier("X1")));
    EXPECT_EQ(editItems().section(' ', 2), s("-Paste -Move Here"));
    EXPECT_TRUE(pane.clipboard().isEmpty());
}

TEST_F(KesPrefsActionsClipboardTest, APastedSeparatorKeepsItsStyleButNotTheInsertionPoint)
{
    seed();
    KesPrefsActionsViewController &pane = makePane(QSize(320, 400));
    ASSERT_TRUE(edit(Edit::setSeparatorStyle(1, "S1")));
    ASSERT_TRUE(edit(Edit::setInsertionPoint(2, "S1")));
    m_undoStack->clear();
    select("S1");
    key(Qt::Key_C);
    select("X3");
    key(Qt::Key_V);
    EXPECT_EQ(outlineWithNew(), s("A1 F1{A2 F2{A3}} S1 X1 X2 X3 NEW*"));
    const KesPrefsItemInfoPtr pasted = pane.selectedLayoutItem();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->kind(), 3);
    EXPECT_EQ(pasted->separatorStyle(), 1);
    EXPECT_EQ(pasted->insertionPoint(), 0);
    EXPECT_EQ(pane.itemWithLayoutItemIdentifier("S1")->insertionPoint(), 2);
    EXPECT_EQ(m_undoStack->undoText(), s("Add"));
}

TEST_F(KesPrefsActionsClipboardTest, AFolderMovesOnlyWhereItsFoldersStayFiveDeep)
{
    // F1 { F2 { F3 { F4 { F5 { A3 } } } } }; E1 { E2 } has folders two deep.
    Item parent;
    for (int depth = 1; depth <= 5; ++depth)
        parent = addFolder(QStringLiteral("F%1").arg(depth), "2000", parent);
    addAction("A3", kSpell, "1000", parent);
    Item e1 = addFolder("E1", "3000");
    addFolder("E2", "1000", e1);
    save();
    KesPrefsActionsViewController &pane = makePane(QSize(320, 400));
    for (const char *folder : {"F1", "F2", "F3", "F4", "F5"})
        expand(s(folder));
    select("E1");
    pane.cutSelectedLayoutItem();
    // Selected A3 puts the paste into F5 (five deep), F4's open top into F4, F3's into F3.
    const struct {
        const char *selected;
        bool allowed;
    } cases[] = {{"A3", false}, {"F4", false}, {"F3", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.selected);
        select(s(c.selected));
        EXPECT_EQ(pane.canPasteClipboardItem(), c.allowed);
        EXPECT_EQ(pane.canMoveClipboardItemHere(), c.allowed);
    }
    pane.pasteClipboardItem();
    EXPECT_EQ(storeChildren(s("F3")), (QStringList{"E1", "F4"}));
}

} // namespace
