#pragma once

// The base of the settings sheets: a window-modal dialog laid out from an optional header, sections of
// content views and option rows (or one full-bleed view), and a bottom bar with Close. For each option
// row it makes the control that fits the row's type, binds it to the row and runs the row's editing
// session while the user types, so the row's block runs once per committed change and never for a
// cancelled one. It moves the keyboard focus itself: Tab and Shift+Tab step through its controls,
// skipping hidden and disabled ones and wrapping round; a click outside the focused field, Return, or the
// focus moving away commits; Escape cancels the field and leaves the sheet open; Ctrl+Return and Ctrl+W
// close it. Every way of closing commits an open editing session first, so typed text is never lost.

#include "Kes/prefs/KesPrefsKeyRouter.h"
#include "Kes/prefs/KesPrefsKeyTraversal.h"
#include "Kes/prefs/KesPrefsOption.h"
#include "Kes/prefs/KesPrefsSheetContentSection.h"
#include "Kes/prefs/KesPrefsSheetHost.h"

#include <QDialog>
#include <QHash>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUndoStack>

#include <functional>

class KesPrefsTextFieldContainer;
class QCheckBox;
class QComboBox;
class QVBoxLayout;

class KesPrefsSheet : public QDialog, public KesPrefsKeyTraversal {
    Q_OBJECT
public:
    using CloseHandler = std::function<void()>;

    static constexpr int kDefaultPreferredWidth = 330;
    static constexpr int kDefaultMaxContentHeight = 460;

    explicit KesPrefsSheet(QWidget *parent = nullptr);
    ~KesPrefsSheet() override;

    int preferredWidth() const { return m_preferredWidth; }
    void setPreferredWidth(int width) { m_preferredWidth = width; }
    /// Content taller than this scrolls.
    int maxContentHeight() const { return m_maxContentHeight; }
    void setMaxContentHeight(int height) { m_maxContentHeight = height; }
    /// Set before configuring: a view at the leading end of the bottom bar.
    void setBottomBarLeadingView(QWidget *view) { m_bottomBarLeadingView = view; }
    /// Set before configuring: a view that fills the content area in place of the sections.
    void setFullBleedContentView(QWidget *view) { m_fullBleedContentView = view; }
    CloseHandler onCloseHandler() const { return m_onCloseHandler; }
    /// Runs on a later turn of the main queue after the sheet is dismissed.
    void setOnCloseHandler(CloseHandler handler) { m_onCloseHandler = std::move(handler); }
    /// Serves the sheet's window while it is shown.
    void setKeyRouter(KesPrefsKeyRouter *router) { m_keyRouter = router; }
    /// Undo and Redo of the sheet (Ctrl+Z, Ctrl+Shift+Z) act on the stack; a text field keeps its own.
    void setUndoStack(QUndoStack *stack) { m_undoStack = stack; }

    /// Builds (or rebuilds) the sheet; an open editing session of the old build is committed first.
    void configure(QWidget *headerView, const QList<KesPrefsSheetContentSection> &sections,
                   CloseHandler onClose);
    /// One section of the rows.
    void configure(QWidget *headerView, const QList<KesPrefsOptionPtr> &options, CloseHandler onClose);
    /// The rows, then a section of the views, bordered when there are rows above it.
    void configure(QWidget *headerView, const QList<KesPrefsOptionPtr> &options,
                   const QList<QWidget *> &additionalContentViews, CloseHandler onClose);
    void addContentView(QWidget *view);
    void insertContentView(QWidget *view, int index);

    QPushButton *closeButton() const { return m_closeButton; }
    /// The scroll area around the content when it scrolls, else null.
    QScrollArea *scrollView() const { return m_scrollView; }
    QWidget *mainStack() const { return m_mainStack; }
    /// Null with a full-bleed view.
    QWidget *contentStack() const { return m_contentStack; }
    /// The focusable controls, in focus order.
    QList<QWidget *> keyViews() const;
    QList<KesPrefsTextFieldContainer *> fieldContainers() const;
    KesPrefsOptionPtr optionForControl(QWidget *control) const { return m_controlOptions.value(control); }
    QWidget *optionRowForKeyView(QWidget *view) const { return m_keyViewOptionRows.value(view); }
    QLineEdit *customValueFieldForPopUp(QComboBox *popUp) const { return m_customValueFields.value(popUp); }

    /// Whether a row of a single-line field, secret field or pop-up has an open editing session.
    bool isEditingAnyOption() const;

    // Layout rules of the rows.
    int contentWidth() const;
    bool supportsInsetLabelForOption(const KesPrefsOption &option) const;
    bool isCompactOptionRow(const KesPrefsOption &option) const;
    /// 4 between two compact rows when the first has no description and the second is no heading, else 12.
    int spacingAfterOption(const KesPrefsOption *option, const KesPrefsOption *next) const;
    int calculateInsetLabelColumnWidthForOptions(const QList<KesPrefsOptionPtr> &options) const;

    // Focus.
    void moveFocusFromKeyView(QWidget *view, int offset) override;
    void clearFocusFromKeyView(QWidget *view) override;
    void focusFirstKeyView() { moveFocusFromKeyView(nullptr, 1); }
    void focusKeyViewFollowingView(QWidget *view) { moveFocusFromKeyView(view, 1); }
    void focusKeyViewPrecedingView(QWidget *view) { moveFocusFromKeyView(view, -1); }
    /// Whether the view took the focus: it must be shown, in a window and enabled.
    bool focusKeyView(QWidget *view);
    /// The key view that is or holds the widget, or null.
    QWidget *activeKeyViewForFocusWidget(QWidget *widget) const;

    /// Commits any open editing, schedules the on-close block and closes the sheet.
    void dismissController();
    /// The sheets this sheet presents.
    KesPrefsSheetHost &sheetHost() { return m_sheetHost; }

    /// "Other…", the extra item of a customizable pop-up.
    static QString otherItemTitle();

signals:
    void dismissed();

protected:
    /// Called after every committed or cancelled session of a field; nothing here.
    virtual void optionEditingSessionDidEnd() {}

    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

public slots:
    /// The window's close button and anything else that rejects: the same as Close.
    void reject() override;

private:
    void reset();
    QWidget *makeSectionView(const KesPrefsSheetContentSection &section);
    void addOptionRows(QVBoxLayout *sectionLayout, const QList<KesPrefsOptionPtr> &options);
    QWidget *createControlForOption(const KesPrefsOptionPtr &option, int columnWidth);
    QWidget *createTextField(const KesPrefsOptionPtr &option, int columnWidth);
    QWidget *createMultilineTextView(const KesPrefsOptionPtr &option);
    QWidget *createCheckbox(const KesPrefsOptionPtr &option);
    QWidget *createPopUpButton(const KesPrefsOptionPtr &option, int columnWidth);
    QWidget *createSecureTextField(const KesPrefsOptionPtr &option, int columnWidth);
    QWidget *createHeading(const KesPrefsOptionPtr &option);
    QWidget *labelledRow(const KesPrefsOptionPtr &option, QWidget *control, int columnWidth);
    void addDescription(QWidget *row, const KesPrefsOptionPtr &option);
    KesPrefsTextFieldContainer *singleLineFieldContainer(QLineEdit *field);
    QLineEdit *boundLineEdit(const KesPrefsOptionPtr &option, QLineEdit *field = nullptr);
    void registerControl(QWidget *control, const KesPrefsOptionPtr &option);
    void registerKeyView(QWidget *view);
    void registerOptionRow(QWidget *row);
    void placeContentStack(QWidget *contentArea);
    void updatePreferredSize();
    void disarmDefaultButtons();
    void scrollKeyViewToVisible(QWidget *view);
    void updateFieldContainerFocus();
    void commitField(QLineEdit *field);
    void cancelField(QLineEdit *field);
    void returnInField(QLineEdit *field);
    void commitAllEditing();
    void controlReturnPressed();

    int m_preferredWidth = kDefaultPreferredWidth;
    int m_maxContentHeight = kDefaultMaxContentHeight;
    QPointer<QWidget> m_bottomBarLeadingView;
    QPointer<QWidget> m_fullBleedContentView;
    CloseHandler m_onCloseHandler;
    QPointer<KesPrefsKeyRouter> m_keyRouter;
    QPointer<QUndoStack> m_undoStack;

    QPointer<QPushButton> m_closeButton;
    QPointer<QScrollArea> m_scrollView;
    QPointer<QWidget> m_mainStack;
    QPointer<QWidget> m_contentStack;
    QList<QPointer<QWidget>> m_keyViews;
    QList<QPointer<KesPrefsTextFieldContainer>> m_fieldContainers;
    QHash<QWidget *, KesPrefsOptionPtr> m_controlOptions;
    QHash<QWidget *, QPointer<QWidget>> m_keyViewOptionRows;
    QHash<QComboBox *, QPointer<QLineEdit>> m_customValueFields;
    // Wrapping titles of check boxes whose titles are too long for one line.
    QHash<QObject *, QPointer<QCheckBox>> m_checkboxTitles;
    KesPrefsSheetHost m_sheetHost;
};
