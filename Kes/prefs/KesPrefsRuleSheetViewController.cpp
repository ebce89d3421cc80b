/*
 * Runs a sheet that edits one list of rules, apps or websites, as its identifier says. The rules
 * controller holds the stored lists, and m_shownList is the copy the table rows were built from,
 * so row numbers index into it. A change is written to the controller first, then reloadTable
 * rebuilds the rows, and then a selection is put back, since the rebuild drops it. A website rule
 * is edited in a line edit laid over its row, and endEditing stores what it holds. Much of this
 * can be entered again through change notices and focus events, so the order of steps matters.
 */
#include "Kes/prefs/KesPrefsRuleSheetViewController.h"

#include "Kes/capture/KesAppObserver.h"
#include "Kes/capture/KesRulesController.h"
#include "Kes/capture/KesWebUrlMatcher.h"
#include "Kes/popup/KesSymbols.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsAppChooser.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsLayout.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "Kes/prefs/KesPrefsScrollingTable.h"
#include "Kes/prefs/KesTableListView.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVSystemQueries.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kColumnWidth = 350;
constexpr int kVisibleRows = 6;
constexpr int kAppsRowHeight = 28;
constexpr int kWebsitesRowHeight = 22;
constexpr int kAppIconSize = 20;
// Holds the rule as stored, since an app row's text is the app's name and not its identifier.
constexpr int kRuleRole = Qt::UserRole;

// Reads the literal as UTF-8 because some of the texts hold characters outside ASCII, such as the
// ellipsis in "Other…".
QString text(const char *english)
{
    return KesLocalizedStrings::text(QString::fromUtf8(english));
}

QIcon symbolIcon(const QString &name)
{
    return QIcon(QPixmap::fromImage(KesSymbols::imageNamed(name)));
}

} // namespace

// A null controller or an empty provider is replaced by the shared one here, so the other methods
// use both members without a check.
KesPrefsRuleSheetViewController::KesPrefsRuleSheetViewController(
    const QString &sheetIdentifier, std::shared_ptr<KesRulesController> rulesController,
    RecentAppsProvider recentApps, QWidget *parent)
    : KesPrefsSheet(parent), m_sheetIdentifier(sheetIdentifier),
      m_rules(rulesController ? std::move(rulesController) : KesRulesController::sharedInstance()),
      m_recentApps(recentApps ? std::move(recentApps) : RecentAppsProvider([] {
          return KesAppObserver::sharedInstance().recentlyUsedApps();
      }))
{
    setObjectName(isAppsSheet() ? QStringLiteral("AppRulesSheet") : QStringLiteral("WebsiteRulesSheet"));
    setWindowTitle(isAppsSheet() ? text("App Rules") : text("Website Rules"));
    setPreferredWidth(kColumnWidth + 2 * KesPrefsMetrics::outerMargin + 4);
    // The table takes its delegate as a shared pointer, but this sheet is not owned that way. The
    // empty deleter keeps the last release from deleting the sheet. It has to exist before
    // makeContentView, which hands it to the table.
    m_tableDelegate = std::shared_ptr<KesTableListViewDelegate>(static_cast<KesTableListViewDelegate *>(this),
                                                                [](KesTableListViewDelegate *) {});

    setFullBleedContentView(makeContentView());
    setBottomBarLeadingView(makeFooterView());
    configure(makeHeaderView(), QList<KesPrefsSheetContentSection>(), {});

    if (isAppsSheet() || isWebsitesSheet()) {
        // The guarded pointer turns a notice that comes after the sheet is gone into a no-op.
        const QPointer<KesPrefsRuleSheetViewController> self(this);
        m_rulesToken = m_rules->addChangeObserver([self](KesRulesController::Change change) {
            if (!self)
                return;
            using Change = KesRulesController::Change;
            // Whoever wrote the list (this sheet, another part of the program, an edited settings file),
            // the table shows it at once.
            if ((change == Change::AppsList && self->isAppsSheet()) ||
                (change == Change::WebsitesList && self->isWebsitesSheet()))
                self->reloadTable();
            else if (change == Change::AppsListMode && self->isAppsSheet())
                self->updateModePopUp();
        });
    }
    reloadTable();
}

KesPrefsRuleSheetViewController::~KesPrefsRuleSheetViewController()
{
    // The token is unset when the identifier named neither list, as no observer was added then.
    if (m_rulesToken)
        m_rules->removeChangeObserver(m_rulesToken);
    m_tableDelegate.reset();
    // The dialog hides as it goes, and the field's focus-out must not reach this half-destroyed sheet.
    if (m_editingField) {
        m_editingField->removeEventFilter(this);
        m_editingField->disconnect(this);
    }
    m_editingField = nullptr;
}

QStringList KesPrefsRuleSheetViewController::appsListModeLabels()
{
    return {text("Exclude these apps"), text("Include only these apps")};
}

// Paired by index with appsListModeLabels(), so both lists must keep the same order: 0 excludes, 1
// includes.
QStringList KesPrefsRuleSheetViewController::appsListModeValues()
{
    return {QStringLiteral("exclude"), QStringLiteral("include")};
}

int KesPrefsRuleSheetViewController::appsListModeIndex() const
{
    // A mode that is in neither entry gives -1 from the search, which becomes 0, so the pop-up
    // shows "Exclude these apps".
    return std::max(0, int(appsListModeValues().indexOf(m_rules->appsListMode())));
}

void KesPrefsRuleSheetViewController::setAppsListModeIndex(int index)
{
    const QStringList values = appsListModeValues();
    if (index < 0 || index >= values.size())
        return;
    m_rules->setAppsListMode(values.at(index));
    // Read back from the rules, so the pop-up agrees with what they hold even when the index did
    // not come from it.
    updateModePopUp();
}

void KesPrefsRuleSheetViewController::updateModePopUp()
{
    if (!m_modePopUp)
        return;
    // Moving the pop-up from code is not a choice by the user, so its change signals stay silent
    // meanwhile.
    const QSignalBlocker blocker(m_modePopUp);
    m_modePopUp->setCurrentIndex(appsListModeIndex());
}

QWidget *KesPrefsRuleSheetViewController::makeHeaderView()
{
    auto *header = new QWidget;
    QHBoxLayout *layout = KesPrefsLayout::horizontalStack();
    header->setLayout(layout);
    if (isAppsSheet()) {
        QLabel *label = KesPrefsControls::singleLineLabelWithText(text("Rule:"));
        m_modePopUp = new QComboBox;
        m_modePopUp->setObjectName(QStringLiteral("AppsListModePopUp"));
        m_modePopUp->addItems(appsListModeLabels());
        m_modePopUp->setAccessibleName(text("Rule"));
        label->setBuddy(m_modePopUp);
        // This signal comes from the user's choice alone, not from setCurrentIndex, so updating
        // the pop-up does not write the mode again.
        connect(m_modePopUp, &QComboBox::activated, this, [this](int index) { setAppsListModeIndex(index); });
        layout->addWidget(label, 0, Qt::AlignBaseline);
        layout->addWidget(m_modePopUp, 0, Qt::AlignBaseline);
        updateModePopUp();
    } else if (isWebsitesSheet()) {
        layout->addWidget(KesPrefsControls::singleLineLabelWithText(text("Exclude these websites:")));
    }
    layout->addStretch(1);
    return header;
}

QWidget *KesPrefsRuleSheetViewController::makeContentView()
{
    auto *content = new QWidget;
    KesPrefsScrollingTable scrolling = KesPrefsScrollingTable::scrollingTableWithHeader(true);
    m_table = scrolling.tableView();
    m_table->setObjectName(isAppsSheet() ? QStringLiteral("AppColumn") : QStringLiteral("DomainColumn"));
    m_table->setAccessibleName(isAppsSheet() ? text("Apps") : text("Websites"));
    m_table->setTableListDelegate(m_tableDelegate);
    // Rules are edited through the sheet's own field, which stores the canonical form, never in place.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setIconSize(QSize(kAppIconSize, kAppIconSize));
    const int rowHeight = isAppsSheet() ? kAppsRowHeight : kWebsitesRowHeight;
    // The header raises a default size that lies below its minimum, so the minimum goes first:
    // were it 30, a website row would come out at 30 and not at 22.
    m_table->verticalHeader()->setMinimumSectionSize(rowHeight);
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight);

    m_model = new QStandardItemModel(0, 1, m_table);
    m_model->setHorizontalHeaderLabels({isAppsSheet() ? text("App") : text("Website Address")});
    // Setting the model gives the table a new selection model, so the selection connection below
    // must come after this.
    m_table->setModel(m_model);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    scrolling.applyFrameConstraintsForRows(kVisibleRows, kColumnWidth);

    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { scheduleButtonStates(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { scheduleButtonStates(); });
    connect(m_table, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { handleDoubleClick(index.row()); });

    QVBoxLayout *stack = KesPrefsLayout::panelStack();
    stack->addWidget(scrolling.scrollView());
    auto *panel = new QWidget;
    panel->setLayout(stack);
    KesPrefsLayout::pinPanelStack(panel, content, KesPrefsLayout::sheetPanelEdgeInsets());
    return content;
}

QWidget *KesPrefsRuleSheetViewController::makeFooterView()
{
    auto *footer = new QWidget;
    QHBoxLayout *layout = KesPrefsLayout::horizontalStack();
    layout->setContentsMargins(0, 0, 0, 0);
    footer->setLayout(layout);
    m_addButton = new QPushButton(symbolIcon(QStringLiteral("plus")), text("Add"));
    m_addButton->setObjectName(QStringLiteral("AddRuleButton"));
    m_addButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    m_removeButton = new QPushButton(symbolIcon(QStringLiteral("minus")), text("Remove"));
    m_removeButton->setObjectName(QStringLiteral("RemoveRuleButton"));
    connect(m_addButton, &QPushButton::clicked, this, [this] { addRows(); });
    // Removes as the Delete key does, so the selection moves to the row above.
    connect(m_removeButton, &QPushButton::clicked, this, [this] { removeRows(false); });
    layout->addWidget(m_addButton);
    layout->addWidget(m_removeButton);
    return footer;
}

void KesPrefsRuleSheetViewController::showEvent(QShowEvent *event)
{
    KesPrefsSheet::showEvent(event);
    // Nothing but the views is kept between presentations: each shows the rules as they are now.
    reloadTable();
    setButtonStates();
    const QPointer<KesPrefsRuleSheetViewController> self(this);
    // The focus is set from the event loop, once the show event is over. An edit that began in the
    // meantime keeps the focus.
    XVDispatchMainAsync([self] {
        if (self && self->m_table && self->isVisible() && !self->m_editingField)
            self->m_table->setFocus(Qt::OtherFocusReason);
    });
}

// Rebuilds every row from the stored list and drops the selection, so callers that want one select
// again afterwards. Typing still in a field is not saved here. The editing members are cleared
// before the rows go, because destroying a focused field makes it report that editing finished,
// and that report must find no current field.
void KesPrefsRuleSheetViewController::reloadTable()
{
    if (!m_model)
        return;
    if (isAppsSheet())
        m_shownList = m_rules->appsList();
    else if (isWebsitesSheet())
        m_shownList = m_rules->websitesList();
    else
        m_shownList.clear();
    // The field of a rule being edited goes with its row; what it held was stored or given up already.
    m_editingField = nullptr;
    m_editingRow = -1;
    m_model->removeRows(0, m_model->rowCount());
    for (int row = 0; row < m_shownList.size(); ++row) {
        const QString &entry = m_shownList.at(row);
        auto *item = new QStandardItem;
        item->setData(entry, kRuleRole);
        item->setEditable(false);
        if (isAppsSheet()) {
            item->setText(XVAppNameForBundleIdentifier(entry));
            item->setIcon(XVAppIconForBundleIdentifier(entry));
            item->setToolTip(entry);
        } else {
            // The item gets no text of its own because the label set below draws the rule; this
            // gives a screen reader the plain rule instead.
            item->setAccessibleText(entry);
        }
        m_model->appendRow(item);
    }
    if (isWebsitesSheet()) {
        for (int row = 0; row < m_shownList.size(); ++row) {
            QLabel *label = KesPrefsControls::singleLineLabelWithText(QString());
            label->setTextFormat(Qt::RichText);
            label->setText(displayStringForMatcher(m_shownList.at(row)));
            label->setContentsMargins(4, 0, 4, 0);
            // Lets clicks fall through to the table, which needs them to select a row and to
            // notice a double click.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_table->setIndexWidget(m_model->index(row, 0), label);
        }
    }
    scheduleButtonStates();
}

QList<int> KesPrefsRuleSheetViewController::selectedRows() const
{
    QList<int> rows;
    if (!m_table || !m_table->selectionModel())
        return rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model gives no order by row, and callers rely on first() being the topmost.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Replaces the selection. Rows outside the table are left out, and an empty list clears the
// selection.
void KesPrefsRuleSheetViewController::selectRows(const QList<int> &rows)
{
    if (!m_table)
        return;
    QItemSelection selection;
    for (int row : rows) {
        if (row >= 0 && row < m_model->rowCount())
            selection.select(m_model->index(row, 0), m_model->index(row, 0));
    }
    QItemSelectionModel *model = m_table->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!selection.isEmpty()) {
        const QModelIndex last = m_model->index(rows.last(), 0);
        // NoUpdate moves the current row without touching the selection, which would otherwise
        // shrink or grow.
        model->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
        m_table->scrollTo(last);
    }
}

QLabel *KesPrefsRuleSheetViewController::websiteLabelForRow(int row) const
{
    if (!m_table || !isWebsitesSheet() || row < 0 || row >= m_model->rowCount())
        return nullptr;
    // The row being edited holds a line edit, so the cast gives null for it.
    return qobject_cast<QLabel *>(m_table->indexWidget(m_model->index(row, 0)));
}

void KesPrefsRuleSheetViewController::scheduleButtonStates()
{
    // After the table's own selection handling has run.
    const QPointer<KesPrefsRuleSheetViewController> self(this);
    XVDispatchMainAsync([self] {
        if (self)
            self->setButtonStates();
    });
}

void KesPrefsRuleSheetViewController::setButtonStates()
{
    if (m_removeButton)
        m_removeButton->setEnabled(!selectedRows().isEmpty());
}

// Keeps the provider's order and leaves out empty names, Kestrix itself, apps already listed and
// repeats. The limit counts what is kept, so skipped apps use up no place: from A, A, B and C with
// B already listed, A and C remain.
QStringList KesPrefsRuleSheetViewController::recentApps() const
{
    const QString own = XVOwnBundleIdentifier();
    const QStringList listed = m_rules->appsList();
    QStringList recent;
    for (const QString &app : m_recentApps()) {
        if (app.isEmpty() || app == own || listed.contains(app) || recent.contains(app))
            continue;
        recent.append(app);
        if (recent.size() == kMaxRecentApps)
            break;
    }
    return recent;
}

QMenu *KesPrefsRuleSheetViewController::appMenu()
{
    // Built anew each time, since the list of apps may have changed. The old menu is deleted later
    // and not at once because one of its actions may still be running.
    if (m_appMenu)
        m_appMenu->deleteLater();
    m_appMenu = new QMenu(this);
    m_appMenu->setObjectName(QStringLiteral("AddAppMenu"));
    // A heading: no action, so it shows disabled.
    m_appMenu->addAction(text("Recently used apps"))->setEnabled(false);
    for (const QString &app : recentApps()) {
        QAction *item = m_appMenu->addAction(XVAppNameForBundleIdentifier(app));
        const QIcon icon = XVAppIconForBundleIdentifier(app);
        // An app without an icon gets none. Otherwise the icon is cut to the single size used
        // here.
        if (!icon.isNull())
            item->setIcon(QIcon(icon.pixmap(kAppIconSize, kAppIconSize)));
        item->setData(app);
        // The identifier is captured by value, as the list the loop runs over is gone by the time
        // the item is chosen.
        connect(item, &QAction::triggered, this, [this, app] { selectRecentApp(app); });
    }
    m_appMenu->addSeparator();
    connect(m_appMenu->addAction(text("Other…")), &QAction::triggered, this, [this] { showOpenPanel(); });
    return m_appMenu;
}

void KesPrefsRuleSheetViewController::addRows()
{
    if (isWebsitesSheet()) {
        addNewWebsite();
        return;
    }
    if (!isAppsSheet())
        return;
    // Without recent apps the menu would offer nothing but "Other…", so the chooser opens
    // directly.
    if (recentApps().isEmpty()) {
        showOpenPanel();
        return;
    }
    QMenu *menu = appMenu();
    // The menu hangs from the lower left corner of the Add button, or opens at the pointer when
    // there is no button.
    const QPoint at =
        m_addButton ? m_addButton->mapToGlobal(QPoint(0, m_addButton->height())) : QCursor::pos();
    // popup(), not exec(): the menu answers through its actions.
    menu->popup(at);
}

void KesPrefsRuleSheetViewController::selectRecentApp(const QString &bundleIdentifier)
{
    addAppsWithBundleIdentifiers({bundleIdentifier});
}

void KesPrefsRuleSheetViewController::showOpenPanel()
{
    // A second request brings the open chooser to the front and makes no other.
    if (m_appChooser) {
        m_appChooser->raise();
        m_appChooser->activateWindow();
        return;
    }
    auto *chooser = new KesPrefsAppChooser(this);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    m_appChooser = chooser;
    // The chooser answers later, when the sheet may be gone.
    const QPointer<KesPrefsRuleSheetViewController> self(this);
    chooser->openWithCompletion([self](const QStringList &bundleIdentifiers) {
        if (self)
            self->addAppsWithBundleIdentifiers(bundleIdentifiers);
    });
}

void KesPrefsRuleSheetViewController::addAppsWithBundleIdentifiers(const QStringList &bundleIdentifiers)
{
    if (bundleIdentifiers.isEmpty() || !isAppsSheet())
        return;
    // Writing the list can already reload the table through the change observer. The rows returned
    // are selected after the explicit reload, because a selection made earlier would be lost with
    // the old rows.
    const QList<int> rows = m_rules->addApps(bundleIdentifiers);
    reloadTable();
    selectRows(rows);
}

void KesPrefsRuleSheetViewController::addNewWebsite()
{
    if (!isWebsitesSheet())
        return;
    // The rule is stored empty first so that it has a row to edit. If the field is left blank,
    // endEditing takes it out again.
    const QList<int> rows = m_rules->addWebsites({QString()});
    reloadTable();
    if (!rows.isEmpty())
        editRowAtIndex(rows.last());
}

void KesPrefsRuleSheetViewController::editRowAtIndex(int row)
{
    if (!isWebsitesSheet() || !m_table || row < 0 || row >= m_shownList.size())
        return;
    if (m_editingField)
        endEditing();
    // Ending the earlier edit can shorten the list, so the row is checked again. With three rules,
    // leaving row 1 blank and then asking for row 2 leaves two rules, and row 2 no longer exists.
    if (row >= m_shownList.size())
        return;
    selectRows({row});
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("WebsiteRuleField"));
    field->setText(m_shownList.at(row));
    field->setPlaceholderText(text("example.com, intranet/wiki"));
    field->setAccessibleName(text("Website Address"));
    field->setFrame(true);
    // The filter sees Escape and Return before the field does.
    field->installEventFilter(this);
    // The table takes ownership of the field and deletes the label it replaces; the reload after
    // the edit brings a new label.
    m_table->setIndexWidget(m_model->index(row, 0), field);
    m_editingField = field;
    m_editingRow = row;
    const QPointer<QLineEdit> guard(field);
    // The field also reports this when it loses the focus, including while endEditing is tearing
    // it down. By then m_editingField is null or another field, so the comparison stops a second
    // store.
    connect(field, &QLineEdit::editingFinished, this, [this, guard] {
        if (guard && guard == m_editingField)
            endEditing();
    });
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

bool KesPrefsRuleSheetViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editingField && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            // Escape gives up the typing: the rule stays as stored (a new, still empty rule goes again).
            if (m_editingRow >= 0 && m_editingRow < m_shownList.size())
                m_editingField->setText(m_shownList.at(m_editingRow));
            endEditing();
            // Taken here so that Escape ends the edit and does not go on to the sheet, where it
            // would mean closing the dialog.
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Taken here: passed on, the key would reach the table behind the field and edit the row again.
            endEditing();
            return true;
        }
    }
    return KesPrefsSheet::eventFilter(watched, event);
}

// Writes the field's text over its rule, or removes the rule if the text is blank, then rebuilds
// the table and selects the row the user would expect to be on.
void KesPrefsRuleSheetViewController::endEditing()
{
    if (!m_editingField)
        return;
    // Field and row are copied and the members cleared before anything is written. Storing the
    // list can call reloadTable through the observer, which destroys the field, and the resulting
    // focus change would otherwise lead back into this method.
    const QPointer<QLineEdit> field = m_editingField;
    const int row = m_editingRow;
    m_editingField = nullptr;
    m_editingRow = -1;
    field->removeEventFilter(this);

    // Read before the list is stored, as the field may not survive that.
    QString rule = field->text().trimmed();
    const KesWebUrlMatcher matcher(rule);
    // When the matcher offers no canonical form, the trimmed text is kept as typed.
    if (!matcher.canonicalString().isEmpty())
        rule = matcher.canonicalString();

    // Starts from the list as stored now, not from m_shownList; if the row no longer exists there,
    // nothing is written.
    QStringList websites = m_rules->websitesList();
    if (row >= 0 && row < websites.size()) {
        if (rule.isEmpty())
            websites.removeAt(row);
        else
            websites[row] = rule;
        // A rule typed again where it is already listed is one rule, not two.
        websites.removeDuplicates();
        m_rules->setWebsites(websites);
    }
    // Even when nothing changed (no notice comes), the row shows its label again.
    reloadTable();

    const QStringList stored = m_shownList;
    if (stored.isEmpty()) {
        selectRows({});
    } else {
        // Searches by text because removing a duplicate shifts rows. With a.com, b.com and c.com,
        // retyping the last as a.com leaves two rules, and the search selects row 0.
        int select = int(stored.indexOf(rule));
        // A removed rule, or one stored in another form, has no match, so its old row number is
        // used, held to the last row: removing row 2 of three selects row 1.
        if (rule.isEmpty() || select < 0)
            select = std::min(row, int(stored.size()) - 1);
        selectRows({select});
    }
    // The field that had the focus is gone; with the focus on the table, its keys work on the
    // selected row.
    if (m_table)
        m_table->setFocus(Qt::OtherFocusReason);
}

void KesPrefsRuleSheetViewController::removeRows(bool forwardDelete)
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // Rules are removed by their text, collected while the row numbers still fit m_shownList.
    QStringList entries;
    for (int row : rows) {
        if (row < m_shownList.size())
            entries.append(m_shownList.at(row));
    }
    if (isAppsSheet())
        m_rules->removeApps(entries);
    else if (isWebsitesSheet())
        m_rules->removeWebsites(entries);
    reloadTable();

    const int count = numberOfRows();
    if (count == 0)
        return;
    // With rows 2 and 3 of six removed, four are left. Forward delete selects row 2, which was row
    // 4 before, and delete selects row 1. If row 0 was among those removed, both select the new
    // row 0.
    const int first = rows.first();
    // Forward delete moves onto what came after; delete onto what came before.
    const int select = forwardDelete ? std::min(first, count - 1) : std::clamp(first - 1, 0, count - 1);
    selectRows({select});
}

// An app row has nothing to edit, so a double click there does nothing.
void KesPrefsRuleSheetViewController::handleDoubleClick(int row)
{
    if (isWebsitesSheet())
        editRowAtIndex(row);
}

void KesPrefsRuleSheetViewController::tableViewReturnKeyPressed(KesTableListView *)
{
    const QList<int> rows = selectedRows();
    // Of several selected rows the topmost is edited.
    if (isWebsitesSheet() && !rows.isEmpty())
        editRowAtIndex(rows.first());
}

void KesPrefsRuleSheetViewController::tableViewDeleteKeyPressed(KesTableListView *)
{
    removeRows(false);
}

void KesPrefsRuleSheetViewController::tableViewForwardDeleteKeyPressed(KesTableListView *)
{
    removeRows(true);
}

// Turns a rule into rich text for its row's label: the rule itself in the normal size, the words
// that explain it smaller and in the secondary colour. Typed text is escaped, so a rule holding <
// or & shows those characters and is not read as markup.
QString KesPrefsRuleSheetViewController::displayStringForMatcher(const QString &rule) const
{
    // The colour is taken for the table, or for the sheet while there is no table. The casts give
    // both choices one type, which the conditional operator needs.
    const QColor secondary = KesPrefsColors::secondaryLabel(
        m_table ? static_cast<const QWidget *>(m_table.data()) : static_cast<const QWidget *>(this));
    const qreal smallSize = KesPrefsControls::smallFont().pointSizeF();
    const qreal size = QApplication::font().pointSizeF();
    const auto secondaryText = [&](const QString &part) {
        // One arg() call fills all the places at once, so a percent sequence in the rule, such as
        // %2F in a path, is not taken for a place marker.
        return QStringLiteral("<span style=\"color:%1; font-size:%2pt\">%3</span>")
            .arg(secondary.name(QColor::HexArgb), QString::number(smallSize), part.toHtmlEscaped());
    };
    const auto mainText = [&](const QString &part) {
        return QStringLiteral("<span style=\"font-size:%1pt\">%2</span>")
            .arg(QString::number(size), part.toHtmlEscaped());
    };
    const KesWebUrlMatcher matcher(rule);
    // Host example.com with path /wiki reads "Starts with example.com/wiki"; as a domain,
    // example.com reads "Domain example.com and subdomains".
    switch (matcher.type()) {
    case KesWebUrlMatcher::Type::Path:
        return secondaryText(text("Starts with")) + mainText(u' ' + matcher.host() + matcher.path());
    case KesWebUrlMatcher::Type::Domain:
        return secondaryText(text("Domain")) + mainText(u' ' + matcher.host() + u' ') +
               secondaryText(text("and subdomains"));
    case KesWebUrlMatcher::Type::Host:
        return secondaryText(text("Host")) + mainText(u' ' + matcher.host());
    case KesWebUrlMatcher::Type::Invalid:
        break;
    }
    // Reached for a rule the matcher cannot use; it is quoted as stored so that the user can
    // recognise and correct it.
    return secondaryText(text("⚠️ Invalid")) + mainText(QStringLiteral(" \"%1\"").arg(rule));
}
