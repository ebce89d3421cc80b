/*
 * Builds a settings dialog from a list of options and runs the editing in it. configure throws
 * away the previous build, makes one row per option, puts the rows in a scroll area if they are
 * too tall, and fixes the dialog's size to the result. Each row builder ties a control to its
 * option in both directions and registers it, and the registration order becomes the Tab order. A
 * line edit's session opens at the first typed change and ends through commitField or cancelField,
 * reached from Return, Escape, a loss of focus, a rebuild or closing. Closing commits first, then
 * hides the dialog, and the caller's handler runs later from the main queue.
 */
#include "Kes/prefs/KesPrefsSheet.h"

#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsDescriptionLabel.h"
#include "Kes/prefs/KesPrefsIconViews.h"
#include "Kes/prefs/KesPrefsKeyRouter.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "Kes/prefs/KesPrefsMultilineTextView.h"
#include "Kes/prefs/KesPrefsSecretLineEdit.h"
#include "Kes/prefs/KesPrefsSecretTextFieldContainer.h"
#include "Kes/prefs/KesPrefsTextFieldContainer.h"
#include "Kes/prefs/KesSettingsContainerView.h"
#include "XVKit/XVDispatch.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSectionSpacing = 12;
// Also the mark by which addOptionRows recognises rows that belong together, so it must stay
// different from kSectionSpacing.
constexpr int kCompactSpacing = 4;
constexpr int kRowSpacing = 3;
constexpr int kLabelGap = 5;
// Used twice: calculateInsetLabelColumnWidthForOptions leaves this much room beside the labels,
// and labelledRow sets it as the control's minimum.
constexpr int kMinimumControlWidth = 130;
constexpr int kFieldInset = 7;

QVBoxLayout *plainVerticalLayout(QWidget *owner, int spacing)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Wrapping labels make the height depend on the width, so the layout is asked for its height at
// the given width when it supports that. Activating it first takes in items added since the last
// pass.
int fittingHeight(QWidget *widget, int width)
{
    QLayout *layout = widget->layout();
    if (layout) {
        layout->activate();
        if (layout->hasHeightForWidth())
            return layout->totalHeightForWidth(width);
        return layout->totalSizeHint().height();
    }
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

} // namespace

KesPrefsSheet::KesPrefsSheet(QWidget *parent) : QDialog(parent)
{
    // A click on the sheet's background takes the focus from the field being edited, which commits it.
    setFocusPolicy(Qt::ClickFocus);
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(false);
    auto *layout = plainVerticalLayout(this, 0);
    // The layout must not impose a size of its own; updatePreferredSize sets it.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    // Return and Enter are different keys, and Enter on the keypad carries an extra modifier, so
    // each needs its own sequence.
    for (const QKeySequence &key :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter),
          QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Enter))}) {
        auto *shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &KesPrefsSheet::controlReturnPressed);
    }
    // The stack is looked up when the action fires, so it may be set, replaced or absent at any
    // time; without one the key does nothing.
    auto *undo = new QAction(this);
    undo->setShortcut(QKeySequence::Undo);
    connect(undo, &QAction::triggered, this, [this] {
        if (m_undoStack)
            m_undoStack->undo();
    });
    auto *redo = new QAction(this);
    // Ctrl+Shift+Z is listed by itself because the platform's standard redo key may be another
    // one.
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence::Redo});
    connect(redo, &QAction::triggered, this, [this] {
        if (m_undoStack)
            m_undoStack->redo();
    });
    addAction(undo);
    addAction(redo);
}

// hideEvent also leaves the router, but a hide that happens inside the base class destructor no
// longer reaches this class's override.
KesPrefsSheet::~KesPrefsSheet()
{
    if (m_keyRouter)
        m_keyRouter->removeWindow(this);
}

QString KesPrefsSheet::otherItemTitle()
{
    return KesLocalizedStrings::text(QStringLiteral("Other…"));
}

// The list holds weak pointers, so views deleted since their registration are left out here and
// callers get live ones in registration order.
QList<QWidget *> KesPrefsSheet::keyViews() const
{
    QList<QWidget *> views;
    for (const QPointer<QWidget> &view : m_keyViews) {
        if (view)
            views.append(view);
    }
    return views;
}

QList<KesPrefsTextFieldContainer *> KesPrefsSheet::fieldContainers() const
{
    QList<KesPrefsTextFieldContainer *> containers;
    for (const auto &container : m_fieldContainers) {
        if (container)
            containers.append(container);
    }
    return containers;
}

// Looks at options registered with registerControl. A multiline editor is registered as a key view
// alone, so its session does not count here.
bool KesPrefsSheet::isEditingAnyOption() const
{
    return std::any_of(m_controlOptions.cbegin(), m_controlOptions.cend(),
                       [](const KesPrefsOptionPtr &option) { return option && option->isEditing(); });
}

// Configuration

void KesPrefsSheet::configure(QWidget *headerView, const QList<KesPrefsOptionPtr> &options,
                              CloseHandler onClose)
{
    configure(headerView, {KesPrefsSheetContentSection::withOptions(options, {}, false)}, std::move(onClose));
}

void KesPrefsSheet::configure(QWidget *headerView, const QList<KesPrefsOptionPtr> &options,
                              const QList<QWidget *> &additionalContentViews, CloseHandler onClose)
{
    // The extra views form a section of their own, with a top border only if there are options
    // above to separate them from.
    QList<KesPrefsSheetContentSection> sections{KesPrefsSheetContentSection::withOptions(options, {}, false)};
    if (!additionalContentViews.isEmpty())
        sections.append(
            KesPrefsSheetContentSection::withOptions({}, additionalContentViews, !options.isEmpty()));
    configure(headerView, sections, std::move(onClose));
}

void KesPrefsSheet::reset()
{
    // What the user typed in the old build is theirs: commit it before its controls go.
    commitAllEditing();
    // The focus goes to the sheet before the old controls are hidden, or Qt would pass it on to
    // some other widget.
    if (focusWidget() && focusWidget() != this)
        setFocus(Qt::OtherFocusReason);
    // Cleared only after the commit above, which finds the open fields through these collections.
    // A late focus-out from an old field then finds no option in the map and does nothing.
    m_controlOptions.clear();
    m_keyViews.clear();
    m_fieldContainers.clear();
    m_keyViewOptionRows.clear();
    m_customValueFields.clear();
    m_checkboxTitles.clear();
    m_scrollView = nullptr;
    m_contentStack = nullptr;
    m_closeButton = nullptr;
    if (m_mainStack) {
        // Views the caller handed in outlive the old build.
        for (QWidget *kept : {m_bottomBarLeadingView.data(), m_fullBleedContentView.data()})
            if (kept && m_mainStack->isAncestorOf(kept))
                kept->setParent(nullptr);
        // Later, since the rebuild may run inside a signal of one of the old controls (Sign In).
        QWidget *old = m_mainStack;
        // The header is not among the kept views, but since the deletion is deferred, a header
        // that is passed in again moves into the new build before the old stack is destroyed.
        m_mainStack = nullptr;
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
}

void KesPrefsSheet::configure(QWidget *headerView, const QList<KesPrefsSheetContentSection> &sections,
                              CloseHandler onClose)
{
    m_onCloseHandler = std::move(onClose);
    reset();

    m_mainStack = new QWidget(this);
    // The same width that updatePreferredSize measures with, so labels wrap as they did when the
    // height was worked out.
    m_mainStack->setFixedWidth(m_preferredWidth);
    auto *mainLayout = plainVerticalLayout(m_mainStack, 0);
    layout()->addWidget(m_mainStack);

    if (headerView) {
        auto *header = new KesSettingsContainerView(false, true, m_mainStack);
        auto *headerLayout = plainVerticalLayout(header, 0);
        headerLayout->setContentsMargins(KesPrefsMetrics::outerMargin, KesPrefsMetrics::innerMargin + 6,
                                         KesPrefsMetrics::outerMargin, KesPrefsMetrics::innerMargin + 3);
        headerLayout->addWidget(headerView);
        mainLayout->addWidget(header);
    }

    auto *contentArea = new QWidget(m_mainStack);
    mainLayout->addWidget(contentArea);
    // A full-bleed view takes the place of the sections, which are then not built. m_contentStack
    // stays null, so insertContentView does nothing in this mode.
    if (m_fullBleedContentView) {
        auto *areaLayout = plainVerticalLayout(contentArea, 0);
        areaLayout->addWidget(m_fullBleedContentView);
    } else {
        // Created without a parent, because placeContentStack has to measure it before deciding
        // where it goes.
        m_contentStack = new QWidget;
        auto *contentLayout = plainVerticalLayout(m_contentStack, kSectionSpacing);
        for (const KesPrefsSheetContentSection &section : sections) {
            if (QWidget *view = makeSectionView(section))
                contentLayout->addWidget(view);
        }
        placeContentStack(contentArea);
    }

    auto *bottomBar = new KesSettingsContainerView(true, false, m_mainStack);
    auto *barLayout = new QHBoxLayout(bottomBar);
    barLayout->setContentsMargins(KesPrefsMetrics::outerMargin, KesPrefsMetrics::innerMargin,
                                  KesPrefsMetrics::outerMargin, KesPrefsMetrics::innerMargin);
    barLayout->setSpacing(KesPrefsMetrics::innerMargin);
    if (m_bottomBarLeadingView)
        barLayout->addWidget(m_bottomBarLeadingView, 0, Qt::AlignVCenter);
    barLayout->addStretch(1);
    m_closeButton = new QPushButton(KesLocalizedStrings::text(QStringLiteral("Close")), bottomBar);
    // A disabled button's shortcut does not fire, so disabling Close blocks Ctrl+W too;
    // controlReturnPressed and reject test the same state for the other ways out.
    m_closeButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(m_closeButton, &QPushButton::clicked, this, &KesPrefsSheet::dismissController);
    barLayout->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    mainLayout->addWidget(bottomBar);

    // Comes before measuring, since some styles reserve extra room around a button that can become
    // the default.
    disarmDefaultButtons();
    updatePreferredSize();
}

void KesPrefsSheet::disarmDefaultButtons()
{
    // A dialog makes its push buttons press on Return by default, a subclass's Sign In as well as Close;
    // Return belongs to the field being edited.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

// Stacks the leading views, the option rows and the trailing views in that order. The result has
// no parent until the caller adds it to a layout, and it is null for a section that yields
// nothing, so no empty gap or stray border appears.
QWidget *KesPrefsSheet::makeSectionView(const KesPrefsSheetContentSection &section)
{
    auto *stack = new QWidget;
    auto *stackLayout = plainVerticalLayout(stack, kSectionSpacing);
    for (QWidget *view : section.leadingContentViews())
        stackLayout->addWidget(view);
    addOptionRows(stackLayout, section.options());
    for (QWidget *view : section.trailingContentViews())
        stackLayout->addWidget(view);
    if (stackLayout->count() == 0) {
        // Nothing was added to the stack, so deleting it destroys no view of the caller's.
        delete stack;
        return nullptr;
    }
    if (!section.drawsTopBorder())
        return stack;
    // The border belongs to an outer container whose top margin keeps the line clear of the first
    // row.
    auto *container = new KesSettingsContainerView(true, false);
    auto *containerLayout = plainVerticalLayout(container, 0);
    containerLayout->setContentsMargins(0, KesPrefsMetrics::outerMargin, 0, 0);
    containerLayout->addWidget(stack);
    return container;
}

// Turns the options into rows and collects neighbours into groups. For two check boxes, a heading
// and a third check box, all without descriptions, the groups are the first two boxes, then the
// heading with the third: 4 pixels inside each group, the section's 12 between them.
void KesPrefsSheet::addOptionRows(QVBoxLayout *sectionLayout, const QList<KesPrefsOptionPtr> &options)
{
    // Measured over the whole section, so all its inset labels share one column and the controls
    // line up.
    const int columnWidth = calculateInsetLabelColumnWidthForOptions(options);
    // Rows that stand closer than the section's spacing share a group of that closer spacing, so a row
    // that a subclass hides later takes its spacing with it.
    QVBoxLayout *group = nullptr;
    KesPrefsOption *previous = nullptr;
    for (const KesPrefsOptionPtr &option : options) {
        // A null option or a heading without a label gives no row. previous then stays as it was,
        // so the spacing is judged between rows that really exist.
        QWidget *row = option ? createControlForOption(option, columnWidth) : nullptr;
        if (!row)
            continue;
        if (previous && spacingAfterOption(previous, option.get()) == kCompactSpacing && group) {
            group->addWidget(row);
        } else {
            auto *groupView = new QWidget;
            group = plainVerticalLayout(groupView, kCompactSpacing);
            group->addWidget(row);
            sectionLayout->addWidget(groupView);
        }
        previous = option.get();
    }
}

void KesPrefsSheet::placeContentStack(QWidget *contentArea)
{
    const int width = contentWidth();
    // Measured at the width left inside the side margins, which is the width the stack will get
    // once it is placed.
    const int height = fittingHeight(m_contentStack, width);
    auto *areaLayout = plainVerticalLayout(contentArea, 0);
    const int margin = KesPrefsMetrics::outerMargin;
    // The limit applies to the stack alone, without its margins. Content that fits goes straight
    // into the area, and m_scrollView stays null, which tells scrollKeyViewToVisible that there is
    // nothing to scroll.
    if (height <= m_maxContentHeight) {
        areaLayout->setContentsMargins(margin, margin, margin, margin);
        areaLayout->addWidget(m_contentStack);
        return;
    }
    auto *scroll = new QScrollArea(contentArea);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The document follows the width of the viewport, so its labels wrap instead of running out of
    // sight; horizontal scrolling is off.
    scroll->setWidgetResizable(true);
    // A click on an empty part of the scroll area passes up to the sheet, whose click focus then
    // ends the editing.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    auto *document = new QWidget;
    document->setAutoFillBackground(false);
    auto *documentLayout = plainVerticalLayout(document, 0);
    // The margins lie inside the document, so they scroll with the content and are part of the
    // fixed height set below.
    documentLayout->setContentsMargins(margin, margin, margin, margin);
    documentLayout->addWidget(m_contentStack);
    scroll->setWidget(document);
    scroll->setFixedHeight(m_maxContentHeight);
    areaLayout->addWidget(scroll);
    m_scrollView = scroll;
}

// The size is fixed, so the dialog does not follow its content by itself: this has to run again
// after views are added. Before the first configure there is nothing to measure.
void KesPrefsSheet::updatePreferredSize()
{
    if (!m_mainStack)
        return;
    const int height = fittingHeight(m_mainStack, m_preferredWidth);
    setFixedSize(m_preferredWidth, height);
}

void KesPrefsSheet::addContentView(QWidget *view)
{
    // An index of -1 makes the box layout append.
    insertContentView(view, -1);
}

void KesPrefsSheet::insertContentView(QWidget *view, int index)
{
    // Without a content stack the view is not taken over; it stays with its present owner.
    if (!m_contentStack || !view)
        return;
    // The cast holds because the stack's layout is made by plainVerticalLayout.
    static_cast<QVBoxLayout *>(m_contentStack->layout())->insertWidget(index, view);
    disarmDefaultButtons();
    updatePreferredSize();
}

// Rows

int KesPrefsSheet::contentWidth() const
{
    return std::max(0, m_preferredWidth - 2 * KesPrefsMetrics::outerMargin);
}

// Decides whether a row may carry its label beside the control. Multiline text may not, whatever
// its inset flag says, and neither may check boxes or headings.
bool KesPrefsSheet::supportsInsetLabelForOption(const KesPrefsOption &option) const
{
    if (!option.inset() || option.label().isEmpty())
        return false;
    switch (option.type()) {
    case KesPrefsOptionType::Text:
        return !option.multiline();
    case KesPrefsOptionType::PopUp:
    case KesPrefsOptionType::Secret:
        return true;
    default:
        return false;
    }
}

bool KesPrefsSheet::isCompactOptionRow(const KesPrefsOption &option) const
{
    return option.type() == KesPrefsOptionType::Checkbox || option.type() == KesPrefsOptionType::Heading ||
           supportsInsetLabelForOption(option);
}

// Gives the small gap only between two compact rows where the first has no description and the
// second is not a heading. A heading therefore stands apart from what precedes it but close to
// what follows. A missing neighbour gives the large gap.
int KesPrefsSheet::spacingAfterOption(const KesPrefsOption *option, const KesPrefsOption *next) const
{
    const bool compact = option && next && next->type() != KesPrefsOptionType::Heading &&
                         option->optionDescription().isEmpty() && isCompactOptionRow(*option) &&
                         isCompactOptionRow(*next);
    return compact ? kCompactSpacing : kSectionSpacing;
}

// Finds the widest inset label, rounded up with 8 pixels of slack, and then caps it. The result 0
// means that no option wants an inset label, and labelledRow then puts labels above.
int KesPrefsSheet::calculateInsetLabelColumnWidthForOptions(const QList<KesPrefsOptionPtr> &options) const
{
    const QFontMetricsF metrics(QApplication::font());
    int widest = 0;
    for (const KesPrefsOptionPtr &option : options) {
        if (option && supportsInsetLabelForOption(*option))
            widest = std::max(widest, int(std::ceil(metrics.horizontalAdvance(option->label()) + 8)));
    }
    if (widest == 0)
        return 0;
    const int content = contentWidth();
    // The column gets at most 42 percent of the content and must leave the gap and the minimum
    // control. For a content width of 400 the limits are 168 and 265, so 168 counts; for 200 they
    // are 84 and 65, so 65 does. Longer labels wrap.
    const int limit =
        std::min(int(std::floor(0.42 * content)), std::max(0, content - kLabelGap - kMinimumControlWidth));
    return std::max(0, std::min(widest, limit));
}

QWidget *KesPrefsSheet::createControlForOption(const KesPrefsOptionPtr &option, int columnWidth)
{
    QWidget *row = nullptr;
    switch (option->type()) {
    case KesPrefsOptionType::Text:
        row = option->multiline() ? createMultilineTextView(option) : createTextField(option, columnWidth);
        break;
    case KesPrefsOptionType::Checkbox:
        row = createCheckbox(option);
        break;
    case KesPrefsOptionType::PopUp:
        row = createPopUpButton(option, columnWidth);
        break;
    case KesPrefsOptionType::Secret:
        row = createSecureTextField(option, columnWidth);
        break;
    case KesPrefsOptionType::Heading:
        row = createHeading(option);
        break;
    }
    if (!row)
        return nullptr;
    // The description joins the row's own layout, so hiding the row hides it too.
    addDescription(row, option);
    // Needs the finished row, since registerOptionRow finds the views by looking for descendants
    // of it. Headings hold no key view.
    if (option->type() != KesPrefsOptionType::Heading)
        registerOptionRow(row);
    return row;
}

// Binds a line edit to an option, creating the edit if none is given; createSecureTextField passes
// in its two existing ones. Typing goes to the option, changes of the option come back to the
// field, and Return and loss of focus end the session.
QLineEdit *KesPrefsSheet::boundLineEdit(const KesPrefsOptionPtr &option, QLineEdit *field)
{
    if (!field)
        field = new QLineEdit;
    KesPrefsTextFieldContainer::configureContainedTextField(field);
    field->setText(KesPrefsMultilineTextView::displayStringForValue(option->currentValue()));
    field->setAccessibleName(option->label());
    // The session opens at the first change; the row follows every keystroke, silently until the commit.
    connect(field, &QLineEdit::textEdited, this, [option](const QString &text) {
        // Called for every change; commitField and cancelField act only on an option whose session
        // is open, so this must come before the value is set.
        option->beginEditing();
        option->setCurrentValue(text);
    });
    connect(field, &QLineEdit::returnPressed, this, [this, field] { returnInField(field); });
    // The comparison matters because setText moves the cursor to the end and clears the undo
    // history, even for equal text. With the field as context, the connection ends when the field
    // is destroyed.
    connect(option.get(), &KesPrefsOption::currentValueChanged, field, [field](const QVariant &value) {
        const QString text = KesPrefsMultilineTextView::displayStringForValue(value);
        if (field->text() != text)
            field->setText(text);
    });
    // This is how eventFilter sees the field lose the focus; without it, leaving a field would not
    // commit it.
    field->installEventFilter(this);
    registerControl(field, option);
    return field;
}

KesPrefsTextFieldContainer *KesPrefsSheet::singleLineFieldContainer(QLineEdit *field)
{
    auto *container = new KesPrefsTextFieldContainer;
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(kFieldInset, 0, kFieldInset, 0);
    layout->addWidget(field, 1, Qt::AlignVCenter);
    container->setFixedHeight(KesPrefsTextFieldContainer::popUpButtonHeight() + 6);
    container->setFocusView(field);
    m_fieldContainers.append(container);
    return container;
}

QWidget *KesPrefsSheet::createTextField(const KesPrefsOptionPtr &option, int columnWidth)
{
    QLineEdit *field = boundLineEdit(option);
    return labelledRow(option, singleLineFieldContainer(field), columnWidth);
}

QWidget *KesPrefsSheet::createMultilineTextView(const KesPrefsOptionPtr &option)
{
    auto *editor = new KesPrefsMultilineTextView(option, this);
    auto *container = new KesPrefsTextFieldContainer;
    auto *layout = plainVerticalLayout(container, 0);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(editor);
    // The 8 extra pixels are the layout's top and bottom margins of 4 each.
    container->setFixedHeight(editor->height() + 8);
    container->setFocusView(editor);
    editor->setFieldContainer(container);
    m_fieldContainers.append(container);
    // An editor that has the focus is left alone, so a change of the option does not replace the
    // text under the cursor.
    connect(option.get(), &KesPrefsOption::currentValueChanged, editor, [editor](const QVariant &value) {
        const QString text = KesPrefsMultilineTextView::displayStringForValue(value);
        if (!editor->hasFocus() && editor->toPlainText() != text)
            editor->setPlainText(text);
    });
    // A key view only: its session is its own, and the sheet's hook does not see it.
    registerKeyView(editor);
    // A column width of 0 puts the label above the editor.
    return labelledRow(option, container, 0);
}

QWidget *KesPrefsSheet::createCheckbox(const KesPrefsOptionPtr &option)
{
    QCheckBox *checkbox = KesPrefsControls::checkBoxWithTitle(option->label());
    checkbox->setChecked(option->currentValue().toBool());
    checkbox->setFocusPolicy(Qt::StrongFocus);
    // clicked comes from the user's action and not from setChecked, so the update from the option
    // below does not write back to it.
    connect(checkbox, &QCheckBox::clicked, this,
            [option](bool checked) { option->setCurrentValue(checked); });
    connect(option.get(), &KesPrefsOption::currentValueChanged, checkbox,
            [checkbox](const QVariant &value) { checkbox->setChecked(value.toBool()); });
    registerControl(checkbox, option);

    auto *row = new QWidget;
    auto *rowLayout = plainVerticalLayout(row, kRowSpacing);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(KesPrefsMetrics::innerMargin);
    const bool hasIcon = !option->icon().isNull();
    if (hasIcon) {
        QLabel *icon = KesPrefsIconViews::iconViewWithImage(option->icon());
        auto *opacity = new QGraphicsOpacityEffect(icon);
        opacity->setOpacity(KesPrefsMetrics::iconAlpha);
        icon->setGraphicsEffect(opacity);
        line->addWidget(icon, 0, Qt::AlignTop);
    }
    // A check box's own title never wraps: a title too long for the sheet goes into a wrapping label
    // beside an untitled box, and a click on it acts as a click on the box.
    const int indicator = checkbox->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, checkbox) +
                          checkbox->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, checkbox);
    // The width left for the title. With 400 pixels of content, an indicator and gap of 20 and no
    // icon it is 380, and a title wider than that takes the wrapping branch.
    const int room =
        contentWidth() - indicator - (hasIcon ? KesPrefsMetrics::iconSize + KesPrefsMetrics::innerMargin : 0);
    if (checkbox->fontMetrics().horizontalAdvance(option->label()) > room) {
        checkbox->setText(QString());
        // The box has lost its text, so its name for assistive tools must be set explicitly.
        checkbox->setAccessibleName(option->label());
        QLabel *title = KesPrefsControls::wrappingLabelWithText(option->label());
        title->setBuddy(checkbox);
        title->installEventFilter(this);
        // eventFilter uses this map to find the box that belongs to a clicked title.
        m_checkboxTitles.insert(title, checkbox);
        line->addWidget(checkbox, 0, Qt::AlignTop);
        // The layout already puts its own spacing between box and title, so only the difference to
        // the style's usual label gap is added.
        line->addSpacing(checkbox->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, checkbox) -
                         line->spacing());
        line->addWidget(title, 1, Qt::AlignTop);
    } else {
        line->addWidget(checkbox, 1, hasIcon ? Qt::AlignTop : Qt::AlignVCenter);
    }
    rowLayout->addLayout(line);
    return row;
}

QWidget *KesPrefsSheet::createPopUpButton(const KesPrefsOptionPtr &option, int columnWidth)
{
    auto *popUp = new QComboBox;
    popUp->setFocusPolicy(Qt::StrongFocus);
    popUp->setAccessibleName(option->label());
    const QVariantList values = option->values();
    const QStringList labels = option->valueLabels();
    // A value without a matching label is shown as its own text, so a label list that is too short
    // is allowed.
    for (int i = 0; i < values.size(); ++i)
        popUp->addItem(i < labels.size() && !labels.isEmpty() ? labels.at(i) : values.at(i).toString());
    // The extra item comes last, so its index equals the number of values: with three values at 0
    // to 2 it is 3. The handler below relies on this.
    if (option->customizable())
        popUp->addItem(otherItemTitle());
    popUp->setCurrentIndex(option->currentIndex());
    connect(option.get(), &KesPrefsOption::currentIndexChanged, popUp, [popUp](int index) {
        if (popUp->currentIndex() != index)
            popUp->setCurrentIndex(index);
    });
    // Registered before the custom field, so Tab goes from the menu to the field under it.
    registerControl(popUp, option);
    if (!option->customizable()) {
        // activated is sent for a user's choice and not for setCurrentIndex, so the update from
        // the option does not loop.
        connect(popUp, &QComboBox::activated, this, [option](int index) { option->setCurrentIndex(index); });
        return labelledRow(option, popUp, columnWidth);
    }

    QLineEdit *customField = boundLineEdit(option);
    customField->setEnabled(option->customValueMode());
    connect(option.get(), &KesPrefsOption::customValueModeChanged, customField, &QLineEdit::setEnabled);
    m_customValueFields.insert(popUp, customField);
    connect(popUp, &QComboBox::activated, this, [this, option, popUp](int index) {
        // The option gets the index first. The custom field is enabled by the option's mode
        // signal, and focusKeyView refuses a field that is still disabled.
        option->setCurrentIndex(index);
        if (index == option->values().size()) {
            // After the menu has closed, or closing it would take the focus back.
            QPointer<QLineEdit> field = m_customValueFields.value(popUp);
            // Both pointers are weak because the sheet may be rebuilt or destroyed before the
            // queued block runs.
            QPointer<KesPrefsSheet> self(this);
            XVDispatchMainAsync([self, field] {
                if (self && field)
                    self->focusKeyView(field);
            });
        }
    });
    auto *stack = new QWidget;
    auto *stackLayout = plainVerticalLayout(stack, 1);
    stackLayout->addWidget(popUp);
    stackLayout->addWidget(singleLineFieldContainer(customField));
    return labelledRow(option, stack, columnWidth);
}

QWidget *KesPrefsSheet::createSecureTextField(const KesPrefsOptionPtr &option, int columnWidth)
{
    auto *container = new KesPrefsSecretTextFieldContainer(option);
    m_fieldContainers.append(container);
    // Both fields are registered for the same option. Tab stops at the shown one alone, as
    // focusKeyView turns down a hidden view.
    for (QLineEdit *field : container->textFields())
        boundLineEdit(option, field);
    return labelledRow(option, container, columnWidth);
}

QWidget *KesPrefsSheet::createHeading(const KesPrefsOptionPtr &option)
{
    if (option->label().isEmpty())
        return nullptr;
    auto *row = new QWidget;
    auto *rowLayout = plainVerticalLayout(row, kRowSpacing);
    rowLayout->addWidget(KesPrefsControls::wrappingLabelWithText(option->label()));
    return row;
}

// Puts the label beside the control if the section has a label column and the option supports it,
// otherwise above. An option without a label gets the control alone.
QWidget *KesPrefsSheet::labelledRow(const KesPrefsOptionPtr &option, QWidget *control, int columnWidth)
{
    auto *row = new QWidget;
    auto *rowLayout = plainVerticalLayout(row, kRowSpacing);
    QLabel *label =
        option->label().isEmpty() ? nullptr : KesPrefsControls::wrappingLabelWithText(option->label());
    if (label)
        label->setBuddy(control);
    if (label && columnWidth > 0 && supportsInsetLabelForOption(*option)) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(kLabelGap);
        label->setFixedWidth(columnWidth);
        control->setMinimumWidth(kMinimumControlWidth);
        line->addWidget(label, 0, Qt::AlignVCenter);
        line->addWidget(control, 1, Qt::AlignVCenter);
        rowLayout->addLayout(line);
    } else {
        if (label)
            rowLayout->addWidget(label);
        rowLayout->addWidget(control);
    }
    return row;
}

void KesPrefsSheet::addDescription(QWidget *row, const KesPrefsOptionPtr &option)
{
    if (option->optionDescription().isEmpty())
        return;
    // Relies on the row's top layout being vertical, as in each of the row builders, so the text
    // lands under the control.
    row->layout()->addWidget(new KesPrefsDescriptionLabel(option->optionDescription()));
}

// Makes the control a Tab stop and records its option, through which commitField, cancelField and
// keyPressEvent recognise a field as bound.
void KesPrefsSheet::registerControl(QWidget *control, const KesPrefsOptionPtr &option)
{
    if (!control)
        return;
    registerKeyView(control);
    m_controlOptions.insert(control, option);
}

void KesPrefsSheet::registerKeyView(QWidget *view)
{
    if (view && !m_keyViews.contains(view))
        m_keyViews.append(view);
}

// Remembers the enclosing row for each key view in it, so scrolling can show the label and
// description as well. A pop-up with a custom field enters two views with the same row.
void KesPrefsSheet::registerOptionRow(QWidget *row)
{
    if (!row)
        return;
    for (QWidget *view : keyViews()) {
        if (view == row || row->isAncestorOf(view))
            m_keyViewOptionRows.insert(view, row);
    }
}

// Focus

QWidget *KesPrefsSheet::activeKeyViewForFocusWidget(QWidget *widget) const
{
    if (!widget)
        return nullptr;
    for (QWidget *view : keyViews()) {
        if (view == widget || view->isAncestorOf(widget))
            return view;
    }
    return nullptr;
}

// Tries to focus a view and reports whether it worked, which lets moveFocusFromKeyView go on to
// the next one. isVisibleTo also rules out a view whose row is hidden, though the view itself is
// not.
bool KesPrefsSheet::focusKeyView(QWidget *view)
{
    if (!view || view->isHidden() || !view->isVisibleTo(this) || !view->isEnabled() || !view->window())
        return false;
    view->setFocus(Qt::TabFocusReason);
    // Asks the window for its focus widget instead of using hasFocus, which would be false while
    // the window is inactive.
    if (view->window()->focusWidget() != view)
        return false;
    updateFieldContainerFocus();
    scrollKeyViewToVisible(view);
    return true;
}

void KesPrefsSheet::moveFocusFromKeyView(QWidget *view, int offset)
{
    const QList<QWidget *> views = keyViews();
    const int count = int(views.size());
    if (offset == 0 || count == 0)
        return;
    int start = int(views.indexOf(view));
    // With no current view the start is chosen so that the first step lands on an end. Of four
    // views, Tab starts at 3 and tries 0, while Shift+Tab starts at 0 and tries 3.
    if (start < 0)
        start = offset > 0 ? count - 1 : 0;
    for (int attempt = 1; attempt <= count; ++attempt) {
        // The remainder of a negative number is negative in C++, so the count is added and the
        // remainder taken again: from 0 back by one, of four, gives -1, then 3. The loop ends
        // after one round even if no view accepts.
        const int index = ((start + attempt * offset) % count + count) % count;
        if (focusKeyView(views.at(index)))
            return;
    }
}

void KesPrefsSheet::clearFocusFromKeyView(QWidget *)
{
    // The sheet itself holds the focus when no field does, and focusNextPrevChild then starts
    // again from the first or last view.
    setFocus(Qt::OtherFocusReason);
    updateFieldContainerFocus();
}

void KesPrefsSheet::scrollKeyViewToVisible(QWidget *view)
{
    if (!m_scrollView || !m_scrollView->widget() || !m_scrollView->widget()->isAncestorOf(view))
        return;
    QWidget *target = m_keyViewOptionRows.value(view);
    m_scrollView->ensureWidgetVisible(target ? target : view, 0, KesPrefsMetrics::innerMargin);
}

void KesPrefsSheet::updateFieldContainerFocus()
{
    for (KesPrefsTextFieldContainer *container : fieldContainers())
        container->update();
}

// Moves Tab through the registered key views, wrapping at the ends. It reports success even if no
// view took the focus, which keeps Qt from moving it elsewhere, for instance to Close, which is
// not registered.
bool KesPrefsSheet::focusNextPrevChild(bool next)
{
    QWidget *focus = focusWidget();
    QWidget *active = activeKeyViewForFocusWidget(focus);
    if (!focus || focus == this || active) {
        moveFocusFromKeyView(active, next ? 1 : -1);
        return true;
    }
    // Controls a subclass added as content follow the window's own order.
    return QDialog::focusNextPrevChild(next);
}

// Editing

void KesPrefsSheet::commitField(QLineEdit *field)
{
    const KesPrefsOptionPtr option = m_controlOptions.value(field);
    if (!option || !option->isEditing())
        return;
    // The committed value is the text on screen.
    option->setCurrentValue(field->text());
    option->commitEditing();
    optionEditingSessionDidEnd();
    updateFieldContainerFocus();
}

void KesPrefsSheet::cancelField(QLineEdit *field)
{
    const KesPrefsOptionPtr option = m_controlOptions.value(field);
    if (option && option->isEditing()) {
        // The session must end before the focus moves below, or the focus-out would commit the
        // text that is being cancelled.
        option->cancelEditing();
        field->setText(KesPrefsMultilineTextView::displayStringForValue(option->currentValue()));
        optionEditingSessionDidEnd();
    }
    clearFocusFromKeyView(field);
}

void KesPrefsSheet::returnInField(QLineEdit *field)
{
    commitField(field);
    // A copy of the shared pointer, so the option outlives the handler even if that rebuilds the
    // sheet and reset clears the map.
    const KesPrefsOptionPtr option = m_controlOptions.value(field);
    clearFocusFromKeyView(field);
    // Runs last, after the commit and the focus change, so the handler finds the value stored. It
    // also runs if nothing was typed.
    if (option && option->returnKeyHandler())
        option->returnKeyHandler()();
}

void KesPrefsSheet::commitAllEditing()
{
    for (auto it = m_controlOptions.cbegin(); it != m_controlOptions.cend(); ++it) {
        if (auto *field = qobject_cast<QLineEdit *>(it.key()); field && it.value() && it.value()->isEditing())
            commitField(field);
    }
    // Multiline editors are not in the option map, so they are found among the key views.
    for (QWidget *view : keyViews()) {
        if (auto *editor = qobject_cast<KesPrefsMultilineTextView *>(view))
            editor->commitMultilineEditing();
    }
}

bool KesPrefsSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        QCheckBox *checkbox = m_checkboxTitles.value(watched);
        auto *title = qobject_cast<QWidget *>(watched);
        // The release must fall inside the title, so a press that is dragged off it does nothing,
        // as with a real button.
        if (checkbox && mouse->button() == Qt::LeftButton &&
            title->rect().contains(mouse->position().toPoint()) && checkbox->isEnabled()) {
            // Taking the focus first commits a field still being edited before the box changes its
            // value.
            checkbox->setFocus(Qt::MouseFocusReason);
            checkbox->click();
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut) {
        auto *field = qobject_cast<QLineEdit *>(watched);
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Another window or a menu taking the focus for a while leaves the editing open, as it comes back.
        if (field && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            commitField(field);
    }
    // The commit does not consume the event; the field still has to handle its own loss of focus.
    return QDialog::eventFilter(watched, event);
}

// Takes over the two keys QDialog would act on: Escape would reject the dialog and Return would
// press a default button. Both are accepted here and go no further.
void KesPrefsSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape only cancels the field; the sheet stays open.
        QWidget *focus = focusWidget();
        // A bound line edit gets its old value back; anything else merely loses the focus.
        if (auto *field = qobject_cast<QLineEdit *>(focus); field && m_controlOptions.contains(field))
            cancelField(field);
        else
            clearFocusFromKeyView(focus);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // No default button: Return has done its work in the field, if any.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// In a multiline editor, where plain Return is not available for finishing, the first press
// commits and leaves the editor. The next press, with the focus on the sheet, closes it.
void KesPrefsSheet::controlReturnPressed()
{
    if (auto *editor = qobject_cast<KesPrefsMultilineTextView *>(focusWidget())) {
        editor->commitMultilineEditing();
        clearFocusFromKeyView(editor);
        return;
    }
    if (m_closeButton && m_closeButton->isEnabled())
        dismissController();
}

// QDialog sends a close of the window through here. If Close is disabled the sheet stays visible,
// and QDialog then ignores the close request; a sheet without a Close button may be dismissed.
void KesPrefsSheet::reject()
{
    if (!m_closeButton || m_closeButton->isEnabled())
        dismissController();
}

void KesPrefsSheet::dismissController()
{
    // Whatever way the sheet closes, typed text is committed before the fields go away.
    commitAllEditing();
    if (focusWidget() && focusWidget() != this)
        setFocus(Qt::OtherFocusReason);
    if (m_onCloseHandler) {
        QPointer<KesPrefsSheet> self(this);
        // Queued, so the handler runs after the dialog is hidden and dismissed has been sent. It
        // is looked up again at that time: a configure in between replaces it, and a destroyed
        // sheet calls none.
        XVDispatchMainAsync([self] {
            if (self && self->m_onCloseHandler)
                self->m_onCloseHandler();
        });
    }
    // The base version is called with Accepted on every route, reject included, so the result code
    // does not tell how the sheet was closed.
    QDialog::done(QDialog::Accepted);
    emit dismissed();
}

void KesPrefsSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Repeated here for buttons that were added after configure without going through
    // insertContentView.
    disarmDefaultButtons();
    if (m_keyRouter)
        m_keyRouter->addWindow(this);
    // Nothing is focused at first.
    setFocus(Qt::OtherFocusReason);
    updateFieldContainerFocus();
}

void KesPrefsSheet::hideEvent(QHideEvent *event)
{
    // The sheet takes part in key routing only while shown; showEvent adds it again.
    if (m_keyRouter)
        m_keyRouter->removeWindow(this);
    QDialog::hideEvent(event);
}
