#pragma once

// The sheet that edits where the popup may appear by itself: either the application list with its mode
// ("Apps") or the excluded websites ("Websites"). The rules live in the shared rules controller; the sheet
// only reads and changes them through it, and shows the current lists whenever they change, whoever
// changed them. Applications are named by desktop-file id, the identity the capture road gives the
// frontmost application; their names and icons come from the desktop entries.

#include "Kes/prefs/KesPrefsAppChooser.h"
#include "Kes/prefs/KesPrefsSheet.h"
#include "Kes/prefs/KesTableListView.h"
#include "Kes/prefs/KesTableListViewDelegate.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class KesRulesController;

class KesPrefsRuleSheetViewController : public KesPrefsSheet, public KesTableListViewDelegate {
    Q_OBJECT
public:
    static inline const QString AppsSheetIdentifier = QStringLiteral("Apps");
    static inline const QString WebsitesSheetIdentifier = QStringLiteral("Websites");
    /// The add menu offers at most this many recent applications.
    static constexpr int kMaxRecentApps = 8;

    /// The recently used application identifiers, newest first.
    using RecentAppsProvider = std::function<QStringList()>;

    /// Nulls: the shared rules controller and the application observer's recent applications. Any
    /// identifier but "Apps" and "Websites" makes an empty sheet that observes nothing.
    explicit KesPrefsRuleSheetViewController(const QString &sheetIdentifier,
                                             std::shared_ptr<KesRulesController> rulesController = nullptr,
                                             RecentAppsProvider recentApps = {}, QWidget *parent = nullptr);
    ~KesPrefsRuleSheetViewController() override;

    const QString &sheetIdentifier() const { return m_sheetIdentifier; }
    bool isAppsSheet() const { return m_sheetIdentifier == AppsSheetIdentifier; }
    bool isWebsitesSheet() const { return m_sheetIdentifier == WebsitesSheetIdentifier; }
    const std::shared_ptr<KesRulesController> &rulesController() const { return m_rules; }

    KesTableListView *tableView() const { return m_table; }
    QPushButton *addButton() const { return m_addButton; }
    QPushButton *removeButton() const { return m_removeButton; }
    /// The mode pop-up of the apps sheet; null on the websites sheet.
    QComboBox *modePopUp() const { return m_modePopUp; }

    /// "Exclude these apps", "Include only these apps", and the stored values they stand for.
    static QStringList appsListModeLabels();
    static QStringList appsListModeValues();
    /// The rules controller's mode among the values; 0 when it is none of them.
    int appsListModeIndex() const;
    void setAppsListModeIndex(int index);

    /// The list the table shows: the applications sorted by name, or the website rules in order.
    QStringList shownList() const { return m_shownList; }
    int numberOfRows() const { return int(m_shownList.size()); }
    /// Selected rows, ascending.
    QList<int> selectedRows() const;
    void selectRows(const QList<int> &rows);
    /// The label a website row shows (null for an apps row or a row being edited).
    QLabel *websiteLabelForRow(int row) const;

    /// Recent applications, without this program and those already listed; at most kMaxRecentApps.
    QStringList recentApps() const;
    /// A new add menu: the heading "Recently used apps", one item per recent app, a separator, "Other…".
    /// Owned by the sheet; the previous one is deleted.
    QMenu *appMenu();
    /// The add menu last popped up, while it exists.
    QMenu *presentedAppMenu() const { return m_appMenu; }
    /// The application chooser "Other…" opened, while it exists.
    KesPrefsAppChooser *presentedAppChooser() const { return m_appChooser; }

    /// Add: the recent-apps menu (or the chooser at once when there are none), or a new website rule.
    void addRows();
    /// Remove and Backspace (forward delete false), Delete (true).
    void removeRows(bool forwardDelete);
    void selectRecentApp(const QString &bundleIdentifier);
    /// Opens the application chooser window-modal over this sheet; the chosen ones are added.
    void showOpenPanel();
    /// Adds the applications and selects their rows (nothing for none).
    void addAppsWithBundleIdentifiers(const QStringList &bundleIdentifiers);
    /// Adds an empty website rule and edits it.
    void addNewWebsite();
    /// Edits a website rule in its row (websites sheet only).
    void editRowAtIndex(int row);
    /// The field of the rule being edited, else null.
    QLineEdit *editingField() const { return m_editingField; }
    /// Stores the edited rule (its canonical form; removed when empty) and selects where it went.
    void endEditing();
    /// The rule as a row shows it: its kind as a small grey prefix, then its parts. Rich text.
    QString displayStringForMatcher(const QString &rule) const;
    /// Remove is enabled exactly when rows are selected.
    void setButtonStates();
    /// Reads the shown list from the rules controller again.
    void reloadTable();

    void tableViewReturnKeyPressed(KesTableListView *tableView) override;
    void tableViewDeleteKeyPressed(KesTableListView *tableView) override;
    void tableViewForwardDeleteKeyPressed(KesTableListView *tableView) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeHeaderView();
    QWidget *makeContentView();
    QWidget *makeFooterView();
    void scheduleButtonStates();
    void handleDoubleClick(int row);
    void updateModePopUp();

    QString m_sheetIdentifier;
    std::shared_ptr<KesRulesController> m_rules;
    RecentAppsProvider m_recentApps;
    int m_rulesToken = 0;
    // The table holds its delegate weakly: a handle that owns nothing and is dropped with the sheet.
    std::shared_ptr<KesTableListViewDelegate> m_tableDelegate;

    QStringList m_shownList;
    QPointer<KesTableListView> m_table;
    QPointer<QStandardItemModel> m_model;
    QPointer<QPushButton> m_addButton;
    QPointer<QPushButton> m_removeButton;
    QPointer<QComboBox> m_modePopUp;
    QPointer<QMenu> m_appMenu;
    QPointer<KesPrefsAppChooser> m_appChooser;
    QPointer<QLineEdit> m_editingField;
    int m_editingRow = -1;
};
