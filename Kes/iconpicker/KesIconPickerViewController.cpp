/*
 * Runs the icon picker: three tabs edit one shared KesIconPickerState, and an edit ends in
 * updatePickerState(), which composes the specifier, gets the preview icon for it and settles
 * whether the primary button may act. An icon may become ready later; the notifier then brings it
 * back to updatePreviewForIcon(). The Search and Text tabs each keep their modifiers in a side
 * store, swapped with the shared state on a tab change. Callbacks given to child objects hold a
 * weak m_alive token beside the picker's pointer and do nothing once it has expired.
 */
#include "Kes/iconpicker/KesIconPickerViewController.h"

#include "Kes/actions/core/KesActionColor.h"
#include "Kes/capture/KesPasteboardHelper.h"
#include "Kes/iconpicker/KesIconPickerGridItemDelegate.h"
#include "Kes/iconpicker/KesIconPickerGridModel.h"
#include "Kes/iconpicker/KesIconPickerGridView.h"
#include "Kes/iconpicker/KesIconPickerImageFile.h"
#include "Kes/iconpicker/KesIconPickerModifiersPanel.h"
#include "Kes/iconpicker/KesIconPickerPreviewView.h"
#include "Kes/iconpicker/KesIconPickerSpecifierTextView.h"
#include "Kes/popup/KesIconHelper.h"
#include "Kes/popup/KesIconNotifier.h"
#include "Kes/popup/KesSymbols.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsColors.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "Kes/prefs/KesPrefsTextFieldContainer.h"
#include "Platform/pasteboard/Pasteboard.h"
#include "XVKit/XVDataEncoding.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDigest.h"
#include "XVKit/HVSupportUtils.h"
#include "XVKit/XVLog.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kShowSpecifierKey = QStringLiteral("IconPickerShowSpecifier");
const QString kPngType = QStringLiteral("public.png");
const QString kMonoPosterizeKey = QStringLiteral("IconPickerMonoPosterize");

QString localized(const char *english)
{
    return KesLocalizedStrings::text(QString::fromUtf8(english));
}

// The pixmap is made at twice the asked size, so 9 gives at most 18 pixels a side and stays sharp
// at a device pixel ratio of 2. The caller sets the size it is shown at.
QIcon symbolIcon(const QString &name, const QColor &color, int size)
{
    const QImage image = KesIcon::drawMaskImageWithColor(KesSymbols::templateImageNamed(name), color);
    return QIcon(
        QPixmap::fromImage(image.scaled(size * 2, size * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

QString groupedNumber(quint64 value)
{
    // English grouping whatever the user's locale: 1234567 becomes "1,234,567".
    QLocale locale(QLocale::English);
    return locale.toString(static_cast<qulonglong>(value));
}

// The text up to the end of its third user-perceived character.
QString truncateToThreeCharacters(const QString &text)
{
    // "abcd" has its third boundary at 3 and gives "abc"; "ab" runs out first and comes back
    // whole. The grapheme rule is the one composedCharacterCount() counts by, so a non-empty
    // result passes isValidTextPayload().
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype end = 0;
    while ((end = finder.toNextBoundary()) > 0) {
        if (++count == 3)
            return text.left(end);
    }
    return text;
}

QPushButton *smallPushButton(const QString &title)
{
    auto *button = new QPushButton(title);
    button->setFont(KesPrefsControls::smallFont());
    // Inside a dialog a push button would otherwise become the default on its own when focused.
    // Here updateDefaultButtons() alone decides that.
    button->setAutoDefault(false);
    return button;
}

void setSecondaryColor(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, KesPrefsColors::secondaryLabel(widget));
    widget->setPalette(palette);
}

} // namespace

KesIconPickerViewController::KesIconPickerViewController(const std::optional<QString> &initialSpecifier,
                                                         const std::shared_ptr<const KesIcon> &fallbackIcon,
                                                         ApplyHandler applyHandler,
                                                         std::function<void()> cancelHandler, QWidget *parent)
    : KesIconPickerViewController(ApplyMode, initialSpecifier, fallbackIcon, std::move(applyHandler),
                                  std::move(cancelHandler), parent)
{}

// Copy mode has no apply handler and no Cancel button. The close handler takes the cancel
// handler's place, so Escape still closes the picker.
KesIconPickerViewController::KesIconPickerViewController(std::function<void()> closeHandler, QWidget *parent)
    : KesIconPickerViewController(CopyMode, std::nullopt, nullptr, nullptr, std::move(closeHandler), parent)
{}

// Both public constructors end here. The preview icon starts as the "no icon" object rather than
// null, because its status is read without a null check.
KesIconPickerViewController::KesIconPickerViewController(ActionMode mode,
                                                         const std::optional<QString> &initialSpecifier,
                                                         const std::shared_ptr<const KesIcon> &fallbackIcon,
                                                         ApplyHandler applyHandler,
                                                         std::function<void()> cancelHandler, QWidget *parent)
    : QWidget(parent), m_actionMode(mode), m_state(KesIconPickerState::stateWithSpecifier(initialSpecifier)),
      m_browseModifierStore(KesIconPickerState::create()), m_textModifierStore(KesIconPickerState::create()),
      m_fallbackIcon(fallbackIcon ? fallbackIcon : KesIcon::noIcon()),
      m_applyHandler(std::move(applyHandler)), m_cancelHandler(std::move(cancelHandler)),
      m_search(KesIconifySearch::create()), m_currentPreviewIcon(KesIcon::noIcon())
{
    // The opening modifiers belong to the tab of their own source, and the other tab's store keeps
    // the defaults. A custom specifier seeds neither store.
    if (m_state->source == KesIconPickerState::SourceIconify)
        m_browseModifierStore->copyModifiersFromState(*m_state);
    else if (m_state->source == KesIconPickerState::SourceText)
        m_textModifierStore->copyModifiersFromState(*m_state);
    connect(&KesIconNotifier::instance(), &KesIconNotifier::iconUpdated, this,
            [this](const std::shared_ptr<KesIcon> &icon) { iconUpdated(icon); });
    buildView();
    // The default-button rule depends on where the focus is.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this] { updateDefaultButtons(); });
}

KesIconPickerViewController::~KesIconPickerViewController()
{
    // The children go before QObject's own teardown, and their focus changes must not reach us then.
    disconnect(m_focusConnection);
    *m_alive = false;
    m_search->cancel();
}

// ---- building ----

void KesIconPickerViewController::buildView()
{
    // The order of building matters. The text field comes before the inline panel that takes it
    // in, the panels come before the tabs that host them, and updatePickerState() runs only when
    // the preview, the labels and the buttons exist.
    const int outer = KesPrefsMetrics::outerMargin;
    const int inner = KesPrefsMetrics::innerMargin;
    const int tight = KesPrefsMetrics::tightMargin;

    m_tabControl = new QTabBar;
    m_tabControl->addTab(localized("Search"));
    m_tabControl->addTab(localized("Text"));
    m_tabControl->addTab(localized("Custom"));
    m_tabControl->setExpanding(true);
    m_tabControl->setDrawBase(false);
    m_tabControl->setFocusPolicy(Qt::StrongFocus);
    m_tabControl->setAccessibleName(localized("Icon Source"));

    const std::weak_ptr<bool> alive = m_alive;
    auto changed = [this, alive] {
        if (alive.lock())
            updatePickerState();
    };
    m_browseOptionsPanel = new KesIconPickerModifiersPanel(m_state, 3, nullptr, changed);
    m_textPayloadContainer = makeTextPayloadFieldContainer();
    m_textInlinePanel = new KesIconPickerModifiersPanel(m_state, 1, m_textPayloadContainer, changed);
    m_textTransformsPanel = new KesIconPickerModifiersPanel(m_state, 2, nullptr, changed);
    // The widest panel sets one fixed width for the whole picker, so changing tabs or opening an
    // overlay never resizes it sideways. kMinimumWidth is the lower limit.
    int widest = 0;
    for (KesIconPickerModifiersPanel *panel : allModifierPanels())
        widest = std::max(widest, panel->sizeHint().width());
    const int width = std::max(2 * outer + widest, kMinimumWidth);

    m_browseTabView = makeBrowseTabView();
    m_textTabView = makeTextTabView();
    m_customTabView = makeCustomTabView();
    m_tabStack = new QStackedWidget;
    m_tabStack->addWidget(m_browseTabView);
    m_tabStack->addWidget(m_textTabView);
    m_tabStack->addWidget(m_customTabView);

    auto separator = [] {
        auto *line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    };

    // The root has no side margins, so the separators run from edge to edge; each row brings its
    // own. Only the tab area stretches in height.
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, inner + tight, 0, inner);
    root->setSpacing(inner);
    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(outer, 0, outer, 0);
    tabRow->addStretch();
    tabRow->addWidget(m_tabControl);
    tabRow->addStretch();
    root->addLayout(tabRow);
    root->addWidget(separator());
    auto *containerRow = new QHBoxLayout;
    containerRow->setContentsMargins(outer, 0, outer, 0);
    containerRow->addWidget(m_tabStack);
    root->addLayout(containerRow, 1);
    root->addWidget(separator());
    auto *barRow = new QHBoxLayout;
    barRow->setContentsMargins(outer, 0, outer, 0);
    barRow->addWidget(makeBottomBar());
    root->addLayout(barRow);
    setFixedWidth(width);

    // An opening specifier with adjustments shows them at once instead of behind a closed overlay.
    // For the Text tab only the transforms count, since they are what its overlay holds.
    if (m_state->source == KesIconPickerState::SourceIconify && m_state->hasNonDefaultModifiers())
        toggleOptions(0);
    else if (m_state->source == KesIconPickerState::SourceText && m_state->hasNonDefaultTransforms())
        toggleOptions(1);

    // The tab is chosen with signals blocked and before currentChanged is connected below. Opening
    // the picker therefore does not run tabChanged(), which would swap modifiers and move the
    // focus.
    selectTab(static_cast<int>(std::clamp<qint64>(m_state->source, 0, 2)));
    updatePickerState();
    showIdleGridContent();
    connect(m_tabControl, &QTabBar::currentChanged, this, [this](int tab) { tabChanged(tab); });
    // An open overlay's controls come right after its "Adjust" button and before "Clear".
    chainPanelAfterButton(m_browseOptionsPanel, m_browseOptionsButton, m_clearButtons.value(0));
    chainPanelAfterButton(m_textTransformsPanel, m_textOptionsButton, m_clearButtons.value(1));
    // Every control stays reachable from the keyboard: the Tab chain runs through them all.
    setFocusPolicy(Qt::NoFocus);
}

QWidget *KesIconPickerViewController::makeBrowseTabView()
{
    const int inner = KesPrefsMetrics::innerMargin;
    const int tight = KesPrefsMetrics::tightMargin;
    auto *tab = new QWidget;

    m_searchField = new QLineEdit;
    m_searchField->setPlaceholderText(localized("Search Iconify"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setAccessibleName(localized("Search Iconify"));
    m_searchField->installEventFilter(this);
    // Typing does not search; Return does, through handleSearchFieldKey(). Only an emptied or
    // blank field acts at once and brings back the idle grid.
    connect(m_searchField, &QLineEdit::textChanged, this, [this] {
        if (m_searchField->text().trimmed().isEmpty())
            showIdleGridContent();
        updateClearButtonsEnabled();
    });

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->setSpacing(tight);
    searchRow->addWidget(m_searchField, 1);
    // Without colour features the button is never made, which is why
    // updatePaletteToggleAppearance() checks the pointer for null.
    if (KesActionColor::colorFeaturesEnabled()) {
        m_paletteToggleButton = new QToolButton;
        m_paletteToggleButton->setAutoRaise(true);
        m_paletteToggleButton->setCheckable(true);
        m_paletteToggleButton->setFixedSize(20, 20);
        m_paletteToggleButton->setFocusPolicy(Qt::StrongFocus);
        // Connected to clicked, not toggled: updatePaletteToggleAppearance() calls setChecked(),
        // which would send toggled again and flip the setting back.
        connect(m_paletteToggleButton, &QToolButton::clicked, this, [this] { togglePalette(); });
        searchRow->addWidget(m_paletteToggleButton);
        updatePaletteToggleAppearance();
    }

    m_gridModel = new KesIconPickerGridModel(this);
    m_gridModel->setIconColor(palette().color(QPalette::Text));
    m_gridModel->setAttributionProvider(
        [this](const QString &payload) { return attributionTooltipForPayload(payload); });
    // The model reports the rows it is asked for, and gridRowRequested() uses that to fetch the
    // next page.
    m_gridModel->setRowRequestHandler([this](int row) { gridRowRequested(row); });
    m_gridView = new KesIconPickerGridView;
    m_gridView->setModel(m_gridModel);
    m_gridView->setItemDelegate(new KesIconPickerGridItemDelegate(m_gridView));
    m_gridView->setAccessibleName(localized("Icons"));
    m_gridView->setFixedHeight(kGridHeight);
    m_gridView->viewport()->setAutoFillBackground(false);
    const std::weak_ptr<bool> alive = m_alive;
    m_gridView->setOnConfirm([this, alive] {
        if (alive.lock())
            performPrimaryAction();
    });
    m_gridView->setOnExitTop([this, alive] {
        if (alive.lock())
            m_searchField->setFocus(Qt::OtherFocusReason);
    });
    // The selection model belongs to the model set above. Setting another model later would create
    // a new one and leave this connection behind.
    connect(m_gridView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { gridSelectionChanged(); });
    connect(m_gridView, &QAbstractItemView::doubleClicked, this, [this] {
        if (m_canApply)
            performPrimaryAction();
    });

    m_gridStatusLabel = KesPrefsControls::secondaryWrappingLabelWithText(QString());
    m_gridStatusLabel->setAlignment(Qt::AlignCenter);
    // The label and the spinner share the grid's layout cell and float over it. Without this
    // attribute the label would take clicks meant for the icons beneath.
    m_gridStatusLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_searchSpinner = new QProgressBar;
    m_searchSpinner->setRange(0, 0);
    m_searchSpinner->setTextVisible(false);
    m_searchSpinner->setFixedSize(48, 6);
    m_searchSpinner->setAccessibleName(localized("Searching"));
    m_searchSpinner->hide();

    auto *gridArea = new QWidget;
    auto *areaLayout = new QGridLayout(gridArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->addWidget(m_gridView, 0, 0);
    auto *floating = new QVBoxLayout;
    floating->setContentsMargins(KesPrefsMetrics::outerMargin / 2, inner, KesPrefsMetrics::outerMargin / 2,
                                 0);
    floating->addWidget(m_gridStatusLabel, 0, Qt::AlignHCenter);
    floating->addWidget(m_searchSpinner, 0, Qt::AlignHCenter);
    floating->addStretch();
    areaLayout->addLayout(floating, 0, 0);

    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(inner);
    stack->addLayout(searchRow);
    stack->addWidget(gridArea);
    installOptionsUIInContainer(tab, content, m_browseOptionsPanel, 0);
    return tab;
}

QWidget *KesIconPickerViewController::makeTextPayloadFieldContainer()
{
    auto *container = new KesPrefsTextFieldContainer;
    // The text is given before textChanged is connected. Otherwise textPayloadEdited() would run
    // updatePickerState() during building, when the preview does not exist yet.
    m_textPayloadField = new QLineEdit(m_state->textPayload);
    m_textPayloadField->setAlignment(Qt::AlignCenter);
    m_textPayloadField->setAccessibleName(localized("Characters"));
    m_textPayloadField->installEventFilter(this);
    KesPrefsTextFieldContainer::configureContainedTextField(m_textPayloadField);
    container->setFocusView(m_textPayloadField);
    container->setFixedSize(64, KesPrefsTextFieldContainer::popUpButtonHeight() + 6);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(7, 0, 7, 0);
    layout->addWidget(m_textPayloadField, 0, Qt::AlignVCenter);
    connect(m_textPayloadField, &QLineEdit::textChanged, this, [this] { textPayloadEdited(); });
    return container;
}

QWidget *KesIconPickerViewController::makeTextTabView()
{
    auto *tab = new QWidget;
    auto *content = new QWidget;
    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // This panel is always in view on the Text tab; the transforms sit in the overlay opened by
    // "Adjust".
    layout->addWidget(m_textInlinePanel, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch();
    installOptionsUIInContainer(tab, content, m_textTransformsPanel, 1);
    return tab;
}

QWidget *KesIconPickerViewController::makeCustomTabView()
{
    const int inner = KesPrefsMetrics::innerMargin;
    const int tight = KesPrefsMetrics::tightMargin;
    auto *tab = new QWidget;

    auto *textView = new KesIconPickerSpecifierTextView;
    m_customTextView = textView;
    const std::weak_ptr<bool> alive = m_alive;
    // The answer goes back to the text view's dropEvent(), which accepts the drop only for true.
    textView->setImageFileDropHandler([this, alive](const QUrl &url) {
        return alive.lock() && insertSpecifierForImageFile(url.toLocalFile());
    });
    // Filled before textChanged is connected further down, so building does not count as an edit.
    textView->setPlainText(m_state->customSpecifier);
    textView->setTabChangesFocus(true);
    textView->setUndoRedoEnabled(true);
    textView->setFrameShape(QFrame::NoFrame);
    textView->viewport()->setAutoFillBackground(false);
    textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    textView->setAccessibleName(localized("Icon Specifier"));
    textView->document()->setDocumentMargin(4);
    const int line = QFontMetrics(textView->font()).lineSpacing();
    // Four lines plus 4 pixels of document margin above and below. With a line spacing of 16 the
    // view is 72 high, and the container, with margins of its own, at least 80.
    textView->setFixedHeight(4 * line + 8);
    textView->installEventFilter(this);
    connect(textView, &QPlainTextEdit::textChanged, this, [this] { customTextChanged(); });
    auto *container = new KesPrefsTextFieldContainer;
    container->setFocusView(textView);
    auto *containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(4, 4, 4, 4);
    containerLayout->addWidget(textView);
    container->setMinimumHeight(4 * line + 8 + 8);

    auto *helpButton = new QToolButton;
    helpButton->setText(QStringLiteral("?"));
    helpButton->setFont(KesPrefsControls::smallFont());
    helpButton->setToolTip(localized("Icon Specifier Help"));
    helpButton->setAccessibleName(localized("Icon Specifier Help"));
    helpButton->setFocusPolicy(Qt::StrongFocus);
    connect(helpButton, &QToolButton::clicked, this, [this] { showSpecifierHelp(); });
    m_chooseImageFileButton = smallPushButton(localized("Choose SVG or PNG…"));
    connect(m_chooseImageFileButton, &QPushButton::clicked, this, [this] { chooseImageFile(); });

    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(tight);
    auto *top = new QHBoxLayout;
    top->setSpacing(tight);
    top->addWidget(KesPrefsControls::smallLabelWithText(localized("Icon Specifier")), 0, Qt::AlignVCenter);
    top->addStretch();
    top->addWidget(helpButton);
    layout->addLayout(top);
    layout->addWidget(container);
    layout->addSpacing(inner - tight);
    auto *row = new QHBoxLayout;
    row->setSpacing(tight);
    row->addWidget(m_chooseImageFileButton, 0, Qt::AlignVCenter);
    row->addStretch();
    row->addWidget(makeClearButton());
    layout->addLayout(row);
    layout->addStretch();
    return tab;
}

void KesIconPickerViewController::showSpecifierHelp()
{
    HVSupportUtils::openLink(QStringLiteral("icon-specifier"));
}

void KesIconPickerViewController::chooseImageFile()
{
    // Opened with a completion, never a nested event loop.
    auto *dialog =
        new QFileDialog(window(), localized("Choose an SVG or PNG image file to use as the icon."));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setMimeTypeFilters({QStringLiteral("image/svg+xml"), QStringLiteral("image/png")});
    dialog->setWindowModality(Qt::WindowModal);
    const std::weak_ptr<bool> alive = m_alive;
    connect(dialog, &QFileDialog::fileSelected, this, [this, alive](const QString &path) {
        if (alive.lock() && !path.isEmpty())
            insertSpecifierForImageFile(path);
    });
    m_imageFileDialog = dialog;
    dialog->open();
}

bool KesIconPickerViewController::insertSpecifierForImageFile(const QString &path)
{
    // The file dialog and the drop both arrive here. The setting is read each time, so a change
    // applies from the next file on.
    const bool posterize = XVDefaults::defaults().boolForKey(kMonoPosterizeKey);
    const KesIconPickerImageFile::Result result =
        KesIconPickerImageFile::specifierForImageFile(path, posterize);
    if (!result.specifier) {
        // Only an oversized file gets the message that names the limits; every other failure
        // shares the unreadable one.
        if (result.failure == KesIconPickerImageFile::Failure::TooLarge)
            showDroppedFileTooLargeError();
        else
            showDroppedFileUnreadableError();
        return false;
    }
    if (m_customTextView->isReadOnly())
        return false;
    // One undoable edit of the whole text; the text change runs the editing path.
    QTextCursor cursor(m_customTextView->document());
    // Replacing the text through a cursor keeps the undo history, which setPlainText() would throw
    // away. Undo therefore brings back what was typed before.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(*result.specifier);
    cursor.endEditBlock();
    return true;
}

void KesIconPickerViewController::showAlert(const QString &message, const QString &informative)
{
    // open() returns at once and the box deletes itself when closed, so a caller in the middle of
    // a drop is not held up by a second event loop.
    auto *alert = new QMessageBox(QMessageBox::NoIcon, QString(), message, QMessageBox::Ok, window());
    alert->setInformativeText(informative);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setObjectName(QStringLiteral("KesIconPickerAlert"));
    alert->open();
}

void KesIconPickerViewController::showDroppedFileUnreadableError()
{
    showAlert(localized("The file could not be read as an SVG or PNG image."), QString());
}

void KesIconPickerViewController::showDroppedFileTooLargeError()
{
    const QLocale locale(QLocale::English);
    const QString svg =
        locale.formattedDataSize(KesIconPickerImageFile::kMaxSVGTextLength, 0, QLocale::DataSizeSIFormat);
    const QString png =
        locale.formattedDataSize(KesIconPickerImageFile::kMaxFileBytes, 0, QLocale::DataSizeSIFormat);
    QString informative = localized("The maximum size is about %@ for an SVG file or %@ for a PNG file.");
    // Each step replaces the first "%@" still left, so the SVG limit must go in before the PNG
    // limit. A translation has to keep the two in that order.
    informative.replace(informative.indexOf(QStringLiteral("%@")), 2, svg);
    informative.replace(informative.indexOf(QStringLiteral("%@")), 2, png);
    showAlert(localized("The file is too large to use as an icon specifier."), informative);
}

QPushButton *KesIconPickerViewController::makeClearButton()
{
    // Called for the Search, Text and Custom tabs in that order, so an index in m_clearButtons is
    // also a tab index. buildView() relies on this when it chains the focus.
    QPushButton *button = smallPushButton(localized("Clear"));
    connect(button, &QPushButton::clicked, this, [this] { clearPicker(); });
    m_clearButtons << button;
    return button;
}

// Gives the Search or Text tab its button row and its hidden overlay. The overlay is a child of
// the container but not in its layout, so opening it covers the content instead of pushing it
// aside.
void KesIconPickerViewController::installOptionsUIInContainer(QWidget *container, QWidget *contentView,
                                                              KesIconPickerModifiersPanel *panel, int tab)
{
    const int inner = KesPrefsMetrics::innerMargin;
    auto *button = new QToolButton;
    button->setText(localized("Adjust"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFont(KesPrefsControls::smallFont());
    button->setFocusPolicy(Qt::StrongFocus);
    button->setLayoutDirection(Qt::RightToLeft); // the chevron after the title
    connect(button, &QToolButton::clicked, this, [this, tab] { toggleOptions(tab); });

    // The overlay floats over the tab's content, above the button row, and grows upwards.
    auto *overlay = new QFrame(container);
    overlay->setFrameShape(QFrame::NoFrame);
    overlay->setAutoFillBackground(true);
    overlay->setBackgroundRole(QPalette::Window);
    auto *overlayLayout = new QVBoxLayout(overlay);
    overlayLayout->setContentsMargins(0, 0, 0, 0);
    overlayLayout->setSpacing(inner);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    overlayLayout->addWidget(line);
    auto *host = new QHBoxLayout;
    host->setContentsMargins(0, 0, 0, 0);
    host->addWidget(panel);
    host->addStretch();
    overlayLayout->addLayout(host);
    overlayLayout->addStretch();
    // An explicit hide makes isHidden() true from the start, and optionsShown() and
    // toggleOptions() read the open state from that flag.
    overlay->hide();

    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(inner);
    layout->addWidget(contentView);
    layout->addStretch();
    auto *row = new QHBoxLayout;
    row->setSpacing(KesPrefsMetrics::tightMargin);
    row->addWidget(button);
    row->addStretch();
    row->addWidget(makeClearButton());
    layout->addLayout(row);
    // No layout manages the overlay, so eventFilter() watches for the container's resize and
    // places it again.
    container->installEventFilter(this);

    if (tab == 0) {
        m_browseOptionsButton = button;
        m_browseOptionsOverlay = overlay;
    } else {
        m_textOptionsButton = button;
        m_textOptionsOverlay = overlay;
    }
    updateOptionsButtonImage(tab);
}

QWidget *KesIconPickerViewController::makeBottomBar()
{
    const int inner = KesPrefsMetrics::innerMargin;
    auto *bar = new QWidget;
    m_previewView = new KesIconPickerPreviewView;
    m_previewView->setAccessibleName(localized("Icon preview"));
    const std::weak_ptr<bool> alive = m_alive;
    m_previewView->setPngDataProvider([this, alive]() -> std::optional<QByteArray> {
        return alive.lock() ? currentIconPNGData() : std::nullopt;
    });
    m_previewView->setDragFilenameProvider(
        [this, alive] { return alive.lock() ? dragFilename() : QString(); });
    m_previewView->setCopyHandler([this, alive] {
        if (alive.lock())
            copySpecifier();
    });

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(KesPrefsMetrics::tightMargin);
    buttons->addStretch();
    // Only apply mode shows Cancel. In copy mode Escape reaches the same handler.
    if (m_actionMode == ApplyMode) {
        m_cancelButton = smallPushButton(localized("Cancel"));
        connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
        buttons->addWidget(m_cancelButton);
    }
    m_primaryButton =
        smallPushButton(m_actionMode == ApplyMode ? localized("Apply") : localized("Copy Specifier"));
    connect(m_primaryButton, &QPushButton::clicked, this, [this] { performPrimaryAction(); });
    buttons->addWidget(m_primaryButton);

    m_specifierLabel = new QLabel;
    m_specifierLabel->setWordWrap(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pixelSize() is -1 for a font sized in points, and 11 is used then.
    mono.setPixelSize(
        KesPrefsControls::smallFont().pixelSize() > 0 ? KesPrefsControls::smallFont().pixelSize() : 11);
    m_specifierLabel->setFont(mono);
    setSecondaryColor(m_specifierLabel);
    // At most two lines are shown. The tooltip set in updateSpecifierLabel() carries more of a
    // long specifier.
    m_specifierLabel->setMaximumHeight(2 * QFontMetrics(mono).lineSpacing());
    m_specifierLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_specifierLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    m_specifierLabel->setVisible(XVDefaults::defaults().boolForKey(kShowSpecifierKey));

    m_previewMenu = new QMenu(this);
    m_showSpecifierAction =
        m_previewMenu->addAction(localized("Show Specifier"), this, [this] { toggleShowSpecifier(); });
    m_showSpecifierAction->setCheckable(true);
    m_previewMenu->addSeparator();
    m_copySpecifierAction =
        m_previewMenu->addAction(localized("Copy Specifier"), this, [this] { copySpecifier(); });
    // The shortcut is limited to the menu it belongs to, so it does not take Ctrl+C from the text
    // fields. In the focused preview the key runs the copy handler set above.
    m_copySpecifierAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    m_copySpecifierAction->setShortcutContext(Qt::WidgetShortcut);
    m_copyPngAction = m_previewMenu->addAction(localized("Copy PNG Image"), this, [this] { copyPNGImage(); });
    m_previewView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_previewView, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        // The items are brought up to date before the small menu is made from them, so what opens
        // shows the present state.
        validateMenuItems();
        std::unique_ptr<QMenu> menu = KesPrefsControls::smallContextMenuForMenu(m_previewMenu);
        menu->exec(m_previewView->mapToGlobal(point));
    });

    const int buttonHeight = m_primaryButton->sizeHint().height();
    // The preview is a square spanning both grid rows, the label's and the buttons'. With a margin
    // of 12 and buttons 24 high each side would be 68.
    const int side = inner + 32 + buttonHeight;
    m_previewView->setFixedSize(side, side);
    auto *layout = new QGridLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(inner);
    layout->setVerticalSpacing(0);
    layout->addWidget(m_previewView, 0, 0, 2, 1);
    layout->addWidget(m_specifierLabel, 0, 1, Qt::AlignTop);
    layout->addLayout(buttons, 1, 1, Qt::AlignBottom);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(0, 1);
    return bar;
}

// ---- tabs and overlays ----

void KesIconPickerViewController::chainPanelAfterButton(KesIconPickerModifiersPanel *panel, QWidget *button,
                                                        QWidget *after)
{
    // The panel's own order (row by row) as its layouts left it in the focus chain.
    QList<QWidget *> controls;
    // The focus chain is a ring, so the walk ends on coming back to the panel. The controls are
    // gathered first because setTabOrder() below relinks the very chain being walked.
    for (QWidget *w = panel->nextInFocusChain(); w && w != panel; w = w->nextInFocusChain()) {
        if (panel->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !controls.contains(w))
            controls << w;
    }
    // For controls a and b the links made are button to a, a to b and b to the widget given as
    // "after". A panel with no controls links the button straight to it.
    QWidget *previous = button;
    for (QWidget *control : controls) {
        setTabOrder(previous, control);
        previous = control;
    }
    if (after)
        setTabOrder(previous, after);
}

int KesIconPickerViewController::selectedTab() const
{
    return m_tabControl->currentIndex();
}

void KesIconPickerViewController::selectTab(int tab)
{
    // Blocking the signal keeps a change made by code out of tabChanged(). The stack is not
    // connected to the tab bar, so both have to be set here.
    const QSignalBlocker blocker(m_tabControl);
    m_tabControl->setCurrentIndex(tab);
    m_tabStack->setCurrentIndex(tab);
}

void KesIconPickerViewController::selectTabFromUser(int tab)
{
    // The signal is left on, so this goes through tabChanged() just as a click does. Asking for
    // the current tab sends no signal and does nothing.
    m_tabControl->setCurrentIndex(tab);
}

void KesIconPickerViewController::tabChanged(int tab)
{
    // The old source must be read before it is overwritten, and its modifiers saved before the new
    // ones are loaded. Leaving Search with rotate 90 puts 90 into its store and gives Text its own
    // value, say 0; going back restores 90. The Custom tab has no store, and the modifiers left in
    // the state are ignored when it composes.
    const qint64 oldSource = m_state->source;
    const qint64 newSource = tab == 0 ? 0 : tab == 1 ? 1 : 2;
    m_state->source = newSource;
    if (oldSource == KesIconPickerState::SourceIconify)
        m_browseModifierStore->copyModifiersFromState(*m_state);
    else if (oldSource == KesIconPickerState::SourceText)
        m_textModifierStore->copyModifiersFromState(*m_state);
    if (newSource == KesIconPickerState::SourceIconify)
        m_state->copyModifiersFromState(*m_browseModifierStore);
    else if (newSource == KesIconPickerState::SourceText)
        m_state->copyModifiersFromState(*m_textModifierStore);
    // The panels still show the old tab's values until they read the state again.
    for (KesIconPickerModifiersPanel *panel : allModifierPanels())
        panel->reloadFromState();
    selectTab(tab);
    updatePickerState();
    focusSelectedTab();
}

void KesIconPickerViewController::focusSelectedTab()
{
    switch (selectedTab()) {
    case 0:
        m_searchField->setFocus(Qt::OtherFocusReason);
        break;
    case 1:
        m_textPayloadField->setFocus(Qt::OtherFocusReason);
        break;
    default:
        m_customTextView->setFocus(Qt::OtherFocusReason);
        break;
    }
    // Called directly because the focus may already be where it should be. No focus change would
    // be reported then, although the rule also depends on the tab.
    updateDefaultButtons();
}

void KesIconPickerViewController::focusSearchFromShortcut()
{
    // On another tab the change itself ends in focusSelectedTab(), which focuses the search field.
    // Only on the Search tab must it be done here.
    if (selectedTab() != 0)
        selectTabFromUser(0);
    else
        m_searchField->setFocus(Qt::ShortcutFocusReason);
}

QToolButton *KesIconPickerViewController::optionsButton(int tab) const
{
    return tab == 0 ? m_browseOptionsButton : m_textOptionsButton;
}

bool KesIconPickerViewController::optionsShown(int tab) const
{
    const QFrame *overlay = tab == 0 ? m_browseOptionsOverlay : m_textOptionsOverlay;
    // isHidden() tells whether the overlay was closed, while isVisible() would also be false for
    // an open one on a tab not in front or in a window not yet shown.
    return overlay && !overlay->isHidden();
}

void KesIconPickerViewController::toggleOptions(int tab)
{
    QFrame *overlay = tab == 0 ? m_browseOptionsOverlay : m_textOptionsOverlay;
    overlay->setVisible(overlay->isHidden());
    if (!overlay->isHidden()) {
        layoutOverlay(tab);
        // The overlay goes above the tab's content first, then the buttons above the overlay, so
        // they stay in reach while it is open.
        overlay->raise();
        optionsButton(tab)->raise();
        for (QPushButton *clear : m_clearButtons)
            clear->raise();
    }
    updateOptionsButtonImage(tab);
}

void KesIconPickerViewController::layoutOverlay(int tab)
{
    QFrame *overlay = tab == 0 ? m_browseOptionsOverlay : m_textOptionsOverlay;
    QToolButton *button = optionsButton(tab);
    if (!overlay || !button)
        return;
    QWidget *container = overlay->parentWidget();
    const int inner = KesPrefsMetrics::innerMargin;
    KesIconPickerModifiersPanel *panel = tab == 0 ? m_browseOptionsPanel : m_textTransformsPanel;
    // The line, a gap, the panel and a gap below it. With a margin of 12 and a panel 80 high that
    // makes 105; a button at 200 puts the overlay's top at 95. With the button at 90 it starts at
    // 0 and is cut to 90.
    const int height = 1 + inner + panel->sizeHint().height() + inner;
    const int bottom = button->geometry().top();
    overlay->setGeometry(0, std::max(0, bottom - height), container->width(), std::min(height, bottom));
}

void KesIconPickerViewController::updateOptionsButtonImage(int tab)
{
    QToolButton *button = optionsButton(tab);
    if (!button)
        return;
    const bool expanded = optionsShown(tab);
    button->setIcon(symbolIcon(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up"),
                               palette().color(QPalette::ButtonText), 9));
    button->setIconSize(QSize(9, 9));
}

QList<KesIconPickerModifiersPanel *> KesIconPickerViewController::allModifierPanels() const
{
    // The common width, reloading after a tab change and resetting on "Clear" all go through this
    // list, so a new panel belongs in it. All three must exist before it is used.
    return {m_browseOptionsPanel, m_textInlinePanel, m_textTransformsPanel};
}

// ---- state and preview ----

void KesIconPickerViewController::updatePickerState()
{
    // Calling this again is harmless: everything is worked out from m_state alone. With nothing to
    // compose the preview falls back to the "no icon" object.
    m_composedSpecifier = m_state->composedSpecifier();
    m_currentPreviewIcon =
        m_composedSpecifier ? KesIcon::browseIcon(*m_composedSpecifier) : KesIcon::noIcon();
    // The controls follow the payloads, not the current tab: with no icon or text chosen there is
    // nothing to modify.
    m_browseOptionsPanel->setModifierControlsEnabled(!m_state->iconifyPayload.isEmpty());
    const bool hasText = !m_state->textPayload.isEmpty();
    m_textInlinePanel->setModifierControlsEnabled(hasText);
    m_textTransformsPanel->setModifierControlsEnabled(hasText);
    updatePreviewForIcon(m_currentPreviewIcon);
    updateClearButtonsEnabled();
}

void KesIconPickerViewController::updatePreviewForIcon(const KesIcon::Ptr &icon)
{
    // Before the first layout the height can be 0, and 64 stands in. The image is asked for in
    // device pixels and then marked with the ratio: 64 at ratio 2 gives 128 pixels shown 64 high.
    const double height = m_previewView->height() > 0 ? m_previewView->height() : 64;
    QImage image = icon->imageWithHeight(height * devicePixelRatioF(), palette().color(QPalette::WindowText),
                                         false, true);
    image.setDevicePixelRatio(devicePixelRatioF());
    m_previewView->setImage(image);
    // The length comes first, so a specifier that is too long says so whatever its icon does. A
    // ready icon leaves the text empty, which clears an earlier message.
    const bool tooLong = m_composedSpecifier && m_composedSpecifier->size() > kMaxSpecifierLength;
    QString tip;
    if (tooLong)
        tip = localized("Icon specifier is too long.");
    else if (m_composedSpecifier && icon->status() == KesIconStatus::Failed)
        tip = KesIconErrorMessage(icon->errorCode());
    else if (m_composedSpecifier && icon->status() == KesIconStatus::Loading)
        tip = localized("Loading icon…");
    m_previewView->setToolTip(tip);
    updateSpecifierLabel();
    // Loading and failed icons cannot be applied. When a loading one becomes ready, iconUpdated()
    // runs this again and the button turns on.
    m_canApply = m_composedSpecifier && !tooLong && icon->status() == KesIconStatus::Ready;
    m_primaryButton->setEnabled(m_canApply);
    updateDefaultButtons();
}

void KesIconPickerViewController::updateDefaultButtons()
{
    const QWidget *focus = QApplication::focusWidget();
    // Return in the search field starts a search, so the primary button must not be the default
    // there. In copy mode it never is.
    const bool editingSearch = selectedTab() == 0 && focus == m_searchField;
    m_primaryHasReturnKey = m_actionMode == ApplyMode && m_canApply && !editingSearch;
    // Drawn as the default button exactly when Return runs it.
    m_primaryButton->setDefault(m_primaryHasReturnKey);
    m_primaryButton->update();
}

void KesIconPickerViewController::updateClearButtonsEnabled()
{
    // Payloads and the search text count; modifiers changed on their own do not enable the
    // buttons.
    const bool anything = !m_state->iconifyPayload.isEmpty() || !m_state->textPayload.isEmpty() ||
                          !m_state->customSpecifier.isEmpty() || !m_searchField->text().isEmpty();
    for (QPushButton *button : m_clearButtons)
        button->setEnabled(anything);
}

QString KesIconPickerViewController::labelToolTipForSpecifier(const QString &specifier)
{
    // With the limit at 200, a specifier of 5000 units shows its first 200 and then "… (5,000
    // characters)". The count is in UTF-16 units, not in characters as the user sees them.
    if (specifier.size() <= kLabelTooltipLength)
        return specifier;
    // Cut at the start of the character that holds index 200, never inside it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, specifier);
    finder.setPosition(kLabelTooltipLength);
    // If a surrogate pair starts at 199, index 200 lies inside it, and the cut moves back to 199.
    qsizetype cut = kLabelTooltipLength;
    if (!finder.isAtBoundary())
        cut = finder.toPreviousBoundary();
    return specifier.left(cut) + QStringLiteral("… ") +
           localized("(%@ characters)")
               .replace(QStringLiteral("%@"), groupedNumber(static_cast<quint64>(specifier.size())));
}

void KesIconPickerViewController::updateSpecifierLabel()
{
    // A hidden label is not kept current, so whoever shows it has to call this afterwards.
    if (m_specifierLabel->isHidden())
        return;
    const QString text = m_composedSpecifier.value_or(QString());
    m_specifierLabel->setText(text);
    // Converted because a tooltip that looks like markup would be drawn as rich text, and a "<" in
    // the specifier must be shown as it is.
    m_specifierLabel->setToolTip(Qt::convertFromPlainText(labelToolTipForSpecifier(text)));
}

void KesIconPickerViewController::iconUpdated(const std::shared_ptr<KesIcon> &icon)
{
    // The notifier speaks for every icon, and only the very object now in the preview matters.
    // News of an icon from an earlier specifier is dropped.
    if (icon && icon == m_currentPreviewIcon)
        updatePreviewForIcon(m_currentPreviewIcon);
}

// ---- actions ----

void KesIconPickerViewController::performPrimaryAction()
{
    // Asked again here because the grid's confirm key calls this without checking first.
    if (!m_canApply || !m_composedSpecifier)
        return;
    // Done in both modes, before the specifier leaves the picker.
    m_currentPreviewIcon->persistToDiskCache();
    if (m_actionMode == CopyMode) {
        copyToPasteboard(platform::kPasteboardPlainTextType, *m_composedSpecifier);
        return;
    }
    if (m_applyHandler)
        m_applyHandler(*m_composedSpecifier);
}

void KesIconPickerViewController::copyToPasteboard(const QString &type, const QVariant &value)
{
    // Through the clipboard agent, the program's one owner of CLIPBOARD.
    const KesPasteboardHelperPtr helper =
        m_pasteboardHelper ? m_pasteboardHelper : KesPasteboardHelper::sharedInstance();
    // A failed copy is only logged; the user sees no message.
    if (!helper->copyItems({{type, value}}))
        XVLogError(QStringLiteral("The icon picker could not write to the clipboard"));
}

void KesIconPickerViewController::cancel()
{
    if (m_cancelHandler)
        m_cancelHandler();
}

void KesIconPickerViewController::copySpecifier()
{
    if (m_composedSpecifier)
        copyToPasteboard(platform::kPasteboardPlainTextType, *m_composedSpecifier);
}

void KesIconPickerViewController::copyPNGImage()
{
    if (const std::optional<QByteArray> png = currentIconPNGData())
        copyToPasteboard(kPngType, *png);
}

std::optional<QByteArray> KesIconPickerViewController::currentIconPNGData() const
{
    // Only a ready icon has bytes to give. No value means that nothing is copied and that the
    // preview starts no drag.
    if (m_currentPreviewIcon->status() != KesIconStatus::Ready)
        return std::nullopt;
    // Drawn at the icon's default height and in black, not at the preview's size and colour, so
    // the result does not depend on the theme or the window.
    const QByteArray png =
        KesIconHelper::pngDataForIcon(*m_currentPreviewIcon, KesIcon::defaultHeight(), Qt::black, nullptr);
    if (png.isEmpty())
        return std::nullopt;
    return png;
}

QString KesIconPickerViewController::dragFilename() const
{
    // A name from the hash stays short and free of slashes, whatever the specifier holds, and the
    // same specifier gives the same name each time. Four base32 characters carry 20 bits, so two
    // specifiers can share a name.
    const QByteArray digest = XVSHA256(m_composedSpecifier.value_or(QString()).toUtf8());
    const QString code =
        XVDataEncoding::xv_base32EncodedStringWithStyle(digest, XVDataEncoding::Base32CrockfordStyle);
    return QStringLiteral("Icon_%1.png").arg(code.left(4).toLower());
}

void KesIconPickerViewController::toggleShowSpecifier()
{
    // The choice is stored and read again when the next picker is built. The label must be made
    // visible before it is updated, since updateSpecifierLabel() skips a hidden one.
    const bool show = !XVDefaults::defaults().boolForKey(kShowSpecifierKey);
    XVDefaults::defaults().setBool(show, kShowSpecifierKey);
    m_specifierLabel->setVisible(show);
    updateSpecifierLabel();
}

void KesIconPickerViewController::validateMenuItems()
{
    m_copySpecifierAction->setEnabled(m_composedSpecifier.has_value());
    m_copyPngAction->setEnabled(m_currentPreviewIcon->status() == KesIconStatus::Ready);
    m_showSpecifierAction->setChecked(XVDefaults::defaults().boolForKey(kShowSpecifierKey));
}

void KesIconPickerViewController::clearPicker()
{
    // The source is carried over so the current tab stays in front. Everything else starts from a
    // new state object, so the panels, which still hold the old one, must be given the new one
    // below.
    const qint64 source = m_state->source;
    m_state = KesIconPickerState::create();
    m_state->source = source;
    m_browseModifierStore = KesIconPickerState::create();
    m_textModifierStore = KesIconPickerState::create();
    {
        // The blockers keep each clear() from running its own edit handler. The one
        // updatePickerState() at the end covers them all.
        const QSignalBlocker search(m_searchField);
        m_searchField->clear();
    }
    {
        const QSignalBlocker custom(m_customTextView);
        m_customTextView->clear();
    }
    {
        const QSignalBlocker text(m_textPayloadField);
        m_textPayloadField->clear();
    }
    // This reports an empty selection, which gridSelectionChanged() ignores.
    m_gridView->clearSelection();
    for (KesIconPickerModifiersPanel *panel : allModifierPanels())
        panel->resetState(m_state);
    // Runs after the state is replaced: the payload is empty by now, so the grid empties instead
    // of showing the old icon.
    showIdleGridContent();
    updatePickerState();
}

// ---- the search tab ----

QStringList KesIconPickerViewController::searchResults() const
{
    return m_gridModel->payloads();
}

void KesIconPickerViewController::setSpinnerRunning(bool running)
{
    m_searchSpinner->setVisible(running);
}

void KesIconPickerViewController::setGridPayloads(const QStringList &payloads)
{
    m_gridModel->setPayloads(payloads);
    // An empty grid takes no Tab stop.
    m_gridView->setFocusPolicy(payloads.isEmpty() ? Qt::NoFocus : Qt::StrongFocus);
}

void KesIconPickerViewController::performSearch()
{
    const QString query = m_searchField->text().trimmed();
    if (query.isEmpty()) {
        showIdleGridContent();
        return;
    }
    // The grid is emptied before the request because searchPageReceived() takes an empty grid as
    // the sign of a first page.
    m_gridModel->clearIconCache();
    setGridPayloads({});
    setSpinnerRunning(true);
    m_gridStatusLabel->setText(QString());
    const std::weak_ptr<bool> alive = m_alive;
    m_search->searchFor(query, [this, alive](const std::optional<QStringList> &page, bool) {
        if (alive.lock())
            searchPageReceived(page);
    });
}

void KesIconPickerViewController::searchPageReceived(const std::optional<QStringList> &page)
{
    setSpinnerRunning(false);
    const qsizetype before = m_gridModel->payloads().size();
    // A failure with icons already on show leaves them as they are. Only an empty grid gets the
    // message.
    if (!page) {
        if (before == 0) {
            setGridPayloads({});
            m_gridStatusLabel->setText(localized("Icon search failed. Check internet connection."));
        }
        return;
    }
    if (!page->isEmpty()) {
        if (before > 0)
            m_gridModel->appendPayloads(*page);
        else
            setGridPayloads(*page);
    }
    // An empty first page leaves no rows and says so. An empty later page changes nothing, since
    // rows are there.
    m_gridStatusLabel->setText(m_gridModel->rowCount() > 0 ? QString() : localized("No icons found."));
    // Only the first page looks for the chosen icon, so later pages do not move the view while the
    // user scrolls. An icon not found stays chosen in the state.
    if (before == 0 && !m_state->iconifyPayload.isEmpty()) {
        const qsizetype row = m_gridModel->payloads().indexOf(m_state->iconifyPayload);
        if (row >= 0)
            selectGridRow(static_cast<int>(row));
    }
}

void KesIconPickerViewController::selectGridRow(int row)
{
    const QModelIndex index = m_gridModel->index(row);
    // Sets the keyboard position and the selection together. A changed selection then runs
    // gridSelectionChanged() and through it updatePickerState().
    m_gridView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_gridView->scrollTo(index);
    m_gridView->viewport()->update();
}

void KesIconPickerViewController::showIdleGridContent()
{
    // The running search is cancelled before the grid is filled. The idle grid holds the chosen
    // icon alone, or nothing when none is chosen.
    setSpinnerRunning(false);
    m_search->cancel();
    setGridPayloads(m_state->iconifyPayload.isEmpty() ? QStringList() : QStringList{m_state->iconifyPayload});
    if (m_gridModel->rowCount() > 0) {
        selectGridRow(0);
        m_gridView->scrollToTop();
    }
    updateIdleStatusLabel();
}

QString KesIconPickerViewController::idleSearchStatusText() const
{
    const quint64 icons = KesIconifySearch::searchableIconCount();
    // Until the catalogue has figures the line stays empty; showEvent() asks for them and updates
    // it when they arrive.
    if (icons == 0 || KesIconifySearch::searchableSetCount() == 0)
        return {};
    return localized("Searching %@ open source icons.").replace(QStringLiteral("%@"), groupedNumber(icons));
}

void KesIconPickerViewController::updateIdleStatusLabel()
{
    // The hint appears only with a blank field and an empty grid. Otherwise the text is cleared,
    // since it floats over the icons.
    if (!m_searchField->text().trimmed().isEmpty())
        m_gridStatusLabel->setText(QString());
    else if (m_gridModel->rowCount() == 0)
        m_gridStatusLabel->setText(idleSearchStatusText());
    else
        m_gridStatusLabel->setText(QString());
}

void KesIconPickerViewController::togglePalette()
{
    // The setting belongs to the search as a whole, not to this picker. With text in the field the
    // search runs again, so the grid matches the new setting.
    KesIconifySearch::setIncludePalette(!KesIconifySearch::includePalette());
    updatePaletteToggleAppearance();
    if (!m_searchField->text().trimmed().isEmpty())
        performSearch();
    else
        updateIdleStatusLabel();
}

void KesIconPickerViewController::updatePaletteToggleAppearance()
{
    if (!m_paletteToggleButton)
        return;
    const bool included = KesIconifySearch::includePalette();
    const QString tip = included ? localized("Including colored icons") : localized("Include colored icons");
    const QImage symbol = KesSymbols::imageNamed(QStringLiteral("paintpalette"));
    // The symbol keeps its own colours while coloured icons are included, and is drawn as a plain
    // mask in the button's text colour while they are not.
    m_paletteToggleButton->setIcon(included ? QIcon(QPixmap::fromImage(symbol))
                                            : QIcon(QPixmap::fromImage(KesIcon::drawMaskImageWithColor(
                                                  symbol, palette().color(QPalette::ButtonText)))));
    m_paletteToggleButton->setToolTip(tip);
    m_paletteToggleButton->setAccessibleName(tip);
    // The click has already flipped the button; this ties it to the stored setting again.
    m_paletteToggleButton->setChecked(included);
}

void KesIconPickerViewController::moveFocusIntoGrid()
{
    // An empty grid accepts no focus, so it stays in the search field.
    if (m_gridModel->rowCount() > 0)
        m_gridView->setFocus(Qt::TabFocusReason);
}

void KesIconPickerViewController::gridSelectionChanged()
{
    const QModelIndexList selected = m_gridView->selectionModel()->selectedIndexes();
    // Losing the selection does not clear the payload. A new search empties the grid, and the
    // chosen icon must survive that.
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    if (row < 0 || row >= m_gridModel->rowCount())
        return;
    m_state->iconifyPayload = m_gridModel->payloads().at(row);
    updatePickerState();
}

void KesIconPickerViewController::gridRowRequested(int row)
{
    // Asks for more before the end is reached. Were the distance 20, row 80 of 100 would be the
    // first to ask.
    if (m_search->canLoadMore() && row + KesIconPickerGridModel::kLoadMoreDistance >= m_gridModel->rowCount())
        m_search->loadMore();
}

QString KesIconPickerViewController::attributionTooltipForPayload(const QString &payload) const
{
    // A payload reads "set:name". The tooltip lists the icon's name, its set, the author and the
    // licence, leaving out the last two when unknown. A payload of another form, or a set without
    // attribution, is shown as it is.
    const QStringList parts = payload.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return payload;
    const KesIconifyAttributionPtr attribution = m_search->attributionForSetPrefix(parts[0]);
    if (!attribution)
        return payload;
    QStringList lines{parts[1], attribution->setName};
    if (!attribution->authorName.isEmpty())
        lines << localized("by %@").replace(QStringLiteral("%@"), attribution->authorName);
    const QString licence =
        attribution->licenseTitle.isEmpty() ? attribution->licenseSPDX : attribution->licenseTitle;
    if (!licence.isEmpty())
        lines << licence;
    return lines.join(QLatin1Char('\n'));
}

// ---- the text and custom tabs ----

void KesIconPickerViewController::textPayloadEdited()
{
    // setText() below sends textChanged at once and comes back in here; the flag ends that inner
    // call. Typing "abcd" thus puts "abc" in the field and stores it once.
    if (m_updatingTextField)
        return;
    const QString text = m_textPayloadField->text();
    const QString cut = truncateToThreeCharacters(text);
    if (cut != text) {
        m_updatingTextField = true;
        m_textPayloadField->setText(cut);
        m_updatingTextField = false;
    }
    m_state->textPayload = cut;
    updatePickerState();
}

void KesIconPickerViewController::customTextChanged()
{
    // Also reached when an image file's specifier is inserted, so that path needs no update of its
    // own.
    m_state->customSpecifier = m_customTextView->toPlainText();
    updatePickerState();
}

// ---- keys and appearance ----

bool KesIconPickerViewController::handleSearchFieldKey(QKeyEvent *event)
{
    // A true answer stops the key before the field and the picker's keyPressEvent() see it. Down
    // is used up even when the grid is empty.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        performSearch();
        return true;
    case Qt::Key_Down:
        moveFocusIntoGrid();
        return true;
    case Qt::Key_Escape:
        // Consumed even when empty: Escape here never cancels the picker.
        if (!m_searchField->text().isEmpty()) {
            m_searchField->clear();
            showIdleGridContent();
            updateClearButtonsEnabled();
        }
        return true;
    // All other keys go on to the line edit as usual.
    default:
        return false;
    }
}

bool KesIconPickerViewController::eventFilter(QObject *watched, QEvent *event)
{
    // A resize is only noted here and still reaches the container. The overlay pointers are
    // checked because the filter is installed before they are set.
    if (event->type() == QEvent::Resize) {
        if (m_browseOptionsOverlay && watched == m_browseOptionsOverlay->parentWidget())
            layoutOverlay(0);
        else if (m_textOptionsOverlay && watched == m_textOptionsOverlay->parentWidget())
            layoutOverlay(1);
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        updateDefaultButtons();
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_searchField)
        return handleSearchFieldKey(key);
    if (watched == m_textPayloadField || watched == m_customTextView) {
        // These two fields run the action whenever it is possible, also in copy mode, where the
        // primary button is never the default.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (m_canApply)
                performPrimaryAction();
            return true; // never a line break from the keyboard
        }
        if (key->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool KesIconPickerViewController::event(QEvent *event)
{
    // Accepting the override makes Ctrl+F arrive as the key press handled below, ahead of a window
    // shortcut on the same keys. The modifiers must match exactly, so Ctrl+Shift+F passes by.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_F) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_F) {
            focusSearchFromShortcut();
            return true;
        }
    }
    return QWidget::event(event);
}

void KesIconPickerViewController::keyPressEvent(QKeyEvent *event)
{
    // Keys the focused control left alone: Return by the default-button rule, Escape cancels.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Worked out again at the moment of use, so the answer fits the present focus. The key is
        // accepted even when nothing runs and goes no further up.
        updateDefaultButtons();
        if (m_primaryHasReturnKey)
            performPrimaryAction();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        cancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KesIconPickerViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The palette may have changed while the picker was hidden, so the colour set while building
    // is not relied on.
    m_gridModel->setIconColor(palette().color(QPalette::Text));
    // hideEvent() resets the flag. Focus and catalogue are thus seen to once per showing, and a
    // second show event without a hide between changes neither.
    if (m_appeared)
        return;
    m_appeared = true;
    focusSelectedTab();
    const std::weak_ptr<bool> alive = m_alive;
    m_search->prepareCatalog([this, alive](bool) {
        if (alive.lock())
            updateIdleStatusLabel();
    });
}

void KesIconPickerViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden picker holds no grid icons.
    m_gridModel->clearIconCache();
    // Lets the next showing focus the current tab and ask for the catalogue again.
    m_appeared = false;
}
