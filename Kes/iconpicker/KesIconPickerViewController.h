#pragma once

// The icon picker: the user chooses or composes an icon specifier on three tabs (an icon-set search,
// one to three typed characters, free specifier text), with modifier panels behind an "Adjust" button,
// a live preview and the buttons in a bottom bar.
//
// Apply mode (0) is opened for one layout item with its specifier; "Apply" hands the composition to the
// apply handler and "Cancel" calls the cancel handler; the caller closes the picker. Copy mode (1) is the
// stand-alone picker: "Copy Specifier" puts the composition on the clipboard, and the close handler is
// the cancel handler. The live state carries the modifiers of the tab shown; the Search and Text tabs
// keep theirs in stores of their own across tab switches.
//
// Return follows the default-button rule through the picker's own keys (there is no dialog here to
// do it): in apply mode it applies when applying is possible, except while the search field is edited.

#include "Kes/capture/KesPasteboardHelper.h"
#include "Kes/iconpicker/KesIconPickerState.h"
#include "Kes/iconpicker/KesIconifySearch.h"
#include "Kes/popup/KesIcon.h"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class KesIconPickerGridModel;
class KesIconPickerGridView;
class KesIconPickerModifiersPanel;
class KesIconPickerPreviewView;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

class KesIconPickerViewController : public QWidget {
public:
    enum ActionMode { ApplyMode = 0, CopyMode = 1 };
    using ApplyHandler = std::function<void(const QString &specifier)>;

    /// A composed specifier longer than this is never applied.
    static constexpr qsizetype kMaxSpecifierLength = 10'000;
    static constexpr qsizetype kLabelTooltipLength = 200;
    static constexpr int kMinimumWidth = 336;
    static constexpr int kGridHeight = 128;

    /// Apply mode, for an item's current specifier (may be empty).
    KesIconPickerViewController(const std::optional<QString> &initialSpecifier,
                                const std::shared_ptr<const KesIcon> &fallbackIcon, ApplyHandler applyHandler,
                                std::function<void()> cancelHandler, QWidget *parent = nullptr);
    /// Copy mode: starts empty; the close handler runs for Escape.
    explicit KesIconPickerViewController(std::function<void()> closeHandler, QWidget *parent = nullptr);
    KesIconPickerViewController(ActionMode mode, const std::optional<QString> &initialSpecifier,
                                const std::shared_ptr<const KesIcon> &fallbackIcon, ApplyHandler applyHandler,
                                std::function<void()> cancelHandler, QWidget *parent = nullptr);
    ~KesIconPickerViewController() override;

    ActionMode actionMode() const { return m_actionMode; }
    const KesIconPickerStatePtr &state() const { return m_state; }
    const KesIconPickerStatePtr &browseModifierStore() const { return m_browseModifierStore; }
    const KesIconPickerStatePtr &textModifierStore() const { return m_textModifierStore; }
    const KesIconifySearchPtr &search() const { return m_search; }
    QStringList searchResults() const;
    bool canApply() const { return m_canApply; }
    /// Whether Return runs the primary action now (the default-button rule).
    bool primaryHasReturnKey() const { return m_primaryHasReturnKey; }
    KesIcon::Ptr currentPreviewIcon() const { return m_currentPreviewIcon; }
    /// The item's own icon, kept for the caller (never null).
    const std::shared_ptr<const KesIcon> &fallbackIcon() const { return m_fallbackIcon; }
    int selectedTab() const;

    /// Switches tab as the tab control does.
    void selectTabFromUser(int tab);
    void performPrimaryAction();
    void cancel();
    void copySpecifier();
    void copyPNGImage();
    void toggleShowSpecifier();
    void clearPicker();
    void toggleOptions(int tab);
    bool optionsShown(int tab) const;
    void performSearch();
    /// Replaces the custom text with the specifier of an SVG or PNG file, or shows why it cannot.
    bool insertSpecifierForImageFile(const QString &path);
    void chooseImageFile();
    void showSpecifierHelp();

    /// Recompose and refresh what depends on the state.
    void updatePickerState();
    std::optional<QByteArray> currentIconPNGData() const;
    QString dragFilename() const;
    /// The specifier label's tooltip text for a specifier.
    static QString labelToolTipForSpecifier(const QString &specifier);
    /// The attribution lines of an icon-set payload (the payload without a known set).
    QString attributionTooltipForPayload(const QString &payload) const;
    QString idleSearchStatusText() const;

    // The controls, for tests and the window around the picker.
    QTabBar *tabControl() const { return m_tabControl; }
    QLineEdit *searchField() const { return m_searchField; }
    QToolButton *paletteToggleButton() const { return m_paletteToggleButton; }
    KesIconPickerGridView *gridView() const { return m_gridView; }
    KesIconPickerGridModel *gridModel() const { return m_gridModel; }
    QLabel *gridStatusLabel() const { return m_gridStatusLabel; }
    QLineEdit *textPayloadField() const { return m_textPayloadField; }
    QPlainTextEdit *customTextView() const { return m_customTextView; }
    KesIconPickerPreviewView *previewView() const { return m_previewView; }
    QLabel *specifierLabel() const { return m_specifierLabel; }
    QPushButton *primaryButton() const { return m_primaryButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *chooseImageFileButton() const { return m_chooseImageFileButton; }
    /// The open panel of "Choose SVG or PNG…" while it is open.
    QFileDialog *imageFileDialog() const { return m_imageFileDialog; }
    QList<QPushButton *> clearButtons() const { return m_clearButtons; }
    QToolButton *optionsButton(int tab) const;
    QList<KesIconPickerModifiersPanel *> allModifierPanels() const;
    QMenu *previewMenu() const { return m_previewMenu; }
    /// Where the copy commands write (the program's helper unless set).
    void setPasteboardHelper(KesPasteboardHelperPtr helper) { m_pasteboardHelper = std::move(helper); }
    /// Brings the preview's menu items up to date, as before it opens.
    void validateMenuItems();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildView();
    QWidget *makeBrowseTabView();
    QWidget *makeTextTabView();
    QWidget *makeCustomTabView();
    QWidget *makeTextPayloadFieldContainer();
    QWidget *makeBottomBar();
    QPushButton *makeClearButton();
    void installOptionsUIInContainer(QWidget *container, QWidget *contentView,
                                     KesIconPickerModifiersPanel *panel, int tab);
    void layoutOverlay(int tab);
    void chainPanelAfterButton(KesIconPickerModifiersPanel *panel, QWidget *button, QWidget *after);
    void updateOptionsButtonImage(int tab);
    void selectTab(int tab);
    void tabChanged(int tab);
    void focusSelectedTab();
    void focusSearchFromShortcut();
    void updatePreviewForIcon(const KesIcon::Ptr &icon);
    void updateDefaultButtons();
    void updateClearButtonsEnabled();
    void updateSpecifierLabel();
    void iconUpdated(const std::shared_ptr<KesIcon> &icon);
    void searchPageReceived(const std::optional<QStringList> &page);
    void showIdleGridContent();
    void updateIdleStatusLabel();
    void togglePalette();
    void updatePaletteToggleAppearance();
    void moveFocusIntoGrid();
    void gridSelectionChanged();
    void gridRowRequested(int row);
    void setGridPayloads(const QStringList &payloads);
    void selectGridRow(int row);
    void textPayloadEdited();
    void customTextChanged();
    void setSpinnerRunning(bool running);
    bool handleSearchFieldKey(QKeyEvent *event);
    void copyToPasteboard(const QString &type, const QVariant &value);
    void showAlert(const QString &message, const QString &informative);
    void showDroppedFileUnreadableError();
    void showDroppedFileTooLargeError();

    ActionMode m_actionMode;
    KesIconPickerStatePtr m_state;
    KesIconPickerStatePtr m_browseModifierStore;
    KesIconPickerStatePtr m_textModifierStore;
    std::shared_ptr<const KesIcon> m_fallbackIcon;
    ApplyHandler m_applyHandler;
    std::function<void()> m_cancelHandler;
    KesIconifySearchPtr m_search;
    KesIcon::Ptr m_currentPreviewIcon;
    std::optional<QString> m_composedSpecifier;
    bool m_canApply = false;
    bool m_primaryHasReturnKey = false;
    bool m_appeared = false;
    bool m_updatingTextField = false;
    KesPasteboardHelperPtr m_pasteboardHelper;
    QMetaObject::Connection m_focusConnection;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QTabBar *m_tabControl = nullptr;
    QStackedWidget *m_tabStack = nullptr;
    QWidget *m_browseTabView = nullptr;
    QWidget *m_textTabView = nullptr;
    QWidget *m_customTabView = nullptr;
    QLineEdit *m_searchField = nullptr;
    QToolButton *m_paletteToggleButton = nullptr;
    QProgressBar *m_searchSpinner = nullptr;
    KesIconPickerGridView *m_gridView = nullptr;
    KesIconPickerGridModel *m_gridModel = nullptr;
    QLabel *m_gridStatusLabel = nullptr;
    QToolButton *m_browseOptionsButton = nullptr;
    QFrame *m_browseOptionsOverlay = nullptr;
    QToolButton *m_textOptionsButton = nullptr;
    QFrame *m_textOptionsOverlay = nullptr;
    KesIconPickerModifiersPanel *m_browseOptionsPanel = nullptr;
    KesIconPickerModifiersPanel *m_textInlinePanel = nullptr;
    KesIconPickerModifiersPanel *m_textTransformsPanel = nullptr;
    QWidget *m_textPayloadContainer = nullptr;
    QLineEdit *m_textPayloadField = nullptr;
    QPlainTextEdit *m_customTextView = nullptr;
    KesIconPickerPreviewView *m_previewView = nullptr;
    QLabel *m_specifierLabel = nullptr;
    QPushButton *m_primaryButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_chooseImageFileButton = nullptr;
    QPointer<QFileDialog> m_imageFileDialog;
    QList<QPushButton *> m_clearButtons;
    QMenu *m_previewMenu = nullptr;
    QAction *m_showSpecifierAction = nullptr;
    QAction *m_copySpecifierAction = nullptr;
    QAction *m_copyPngAction = nullptr;
};
