/*
 * Builds a pane from a message and, on request, a filter field above a list of the layout's
 * top-level items. The three factories differ in the title, the message and whether they ask for
 * the list. Item names go from the services' layout snapshot into a model, then through a proxy
 * driven by the filter field, and so to the list view. Without the list, its pointers stay null
 * and the focus and reload methods do nothing. The pane owns its view until something gives the
 * view a parent.
 */
#include "Kes/prefs/KesPrefsPlaceholderPane.h"

#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsControls.h"
#include "Kes/prefs/KesPrefsLayout.h"
#include "Kes/prefs/KesPrefsMetrics.h"
#include "Kes/shell/KesPrefsServices.h"
#include "Kes/shell/core/KesConstants.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {
// The list's least height when the configuration names none.
constexpr int kDefaultListMinimumHeight = 200;
} // namespace

KesPrefsPlaceholderPane::KesPrefsPlaceholderPane(KesPrefsServices &services, const QString &title,
                                                 const QString &message, bool withActionsList)
    : m_services(services)
{
    m_view = new QWidget;
    // The title "Actions" gives the object name "ActionsPane"; the title is used as passed and is
    // not looked up for translation here.
    m_view->setObjectName(title + QStringLiteral("Pane"));
    m_view->setAccessibleName(title);
    QVBoxLayout *stack = KesPrefsLayout::panelStack();
    stack->setContentsMargins(KesPrefsLayout::sheetPanelEdgeInsets());
    m_view->setLayout(stack);
    QLabel *label = KesPrefsControls::wrappingLabelWithText(message);
    label->setObjectName(QStringLiteral("PlaceholderMessage"));
    // Its height follows the window's fixed width, which the window's fitted height asks for.
    QSizePolicy policy = label->sizePolicy();
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    stack->addWidget(label);
    if (!withActionsList) {
        // Takes up the spare height so that the message stays at the top. With a list there is no
        // such stretch, because the list itself grows into the space.
        stack->addStretch();
        return;
    }
    m_filter = new QLineEdit;
    m_filter->setObjectName(QStringLiteral("ActionsFilter"));
    m_filter->setPlaceholderText(KesLocalizedStrings::text(QStringLiteral("Filter")));
    m_filter->setAccessibleName(KesLocalizedStrings::text(QStringLiteral("Filter actions")));
    m_filter->setClearButtonEnabled(true);
    stack->addWidget(m_filter);

    // Model and proxy are children of the view, so they go when it goes.
    m_model = new QStandardItemModel(m_view);
    m_proxy = new QSortFilterProxyModel(m_view);
    m_proxy->setSourceModel(m_model);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // The typed text is matched as plain characters anywhere in a name, so a dot or a star has no
    // special meaning, and an empty field shows every row.
    QObject::connect(m_filter, &QLineEdit::textChanged, m_proxy,
                     &QSortFilterProxyModel::setFilterFixedString);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("ActionsList"));
    m_list->setAccessibleName(KesLocalizedStrings::text(QStringLiteral("Actions")));
    m_list->setModel(m_proxy);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);
    // The fraction is cut off before the test: 320.7 gives 320, while 0.5 gives 0 and so falls
    // back to 200.
    const int configured =
        static_cast<int>(KesConstants::cgfloatNamed(QStringLiteral("ActionsListMinHeight")));
    m_list->setMinimumHeight(configured > 0 ? configured : kDefaultListMinimumHeight);
    stack->addWidget(m_list, 1);
    reloadActionsFromLayout();
}

KesPrefsPlaceholderPane::~KesPrefsPlaceholderPane()
{
    // A view never shown in a window has no owner but this pane.
    if (m_view && !m_view->parent())
        delete m_view;
}

KesPrefsPaneFactory KesPrefsPlaceholderPane::generalFactory()
{
    // The undo stack is not used. The message is looked up when the pane is made, not when the
    // factory is.
    return [](KesPrefsServices &services, QUndoStack *) {
        return std::make_shared<KesPrefsPlaceholderPane>(
            services, QStringLiteral("General"),
            KesLocalizedStrings::text(QStringLiteral(
                "The General settings are coming in a later version: switching the popup on and off, the "
                "summon shortcut, the app and website rules and the popup's appearance.")),
            false);
    };
}

KesPrefsPaneFactory KesPrefsPlaceholderPane::actionsFactory()
{
    return [](KesPrefsServices &services, QUndoStack *) {
        return std::make_shared<KesPrefsPlaceholderPane>(
            services, QStringLiteral("Actions"),
            KesLocalizedStrings::text(QStringLiteral(
                "Arranging the actions is coming in a later version. These are the actions of the popup "
                "as they are now.")),
            true);
    };
}

KesPrefsPaneFactory KesPrefsPlaceholderPane::appFactory()
{
    return [](KesPrefsServices &services, QUndoStack *) {
        return std::make_shared<KesPrefsPlaceholderPane>(
            services, QStringLiteral("App"),
            KesLocalizedStrings::text(QStringLiteral(
                "About Kestrix, its application settings and its updates are coming in a later version.")),
            false);
    };
}

void KesPrefsPlaceholderPane::focusActionsList()
{
    // The list is null in a pane made without one, and also once the view has been destroyed.
    if (m_list)
        m_list->setFocus(Qt::OtherFocusReason);
}

void KesPrefsPlaceholderPane::focusFilterField()
{
    if (!m_filter)
        return;
    m_filter->setFocus(Qt::ShortcutFocusReason);
    // With the old filter selected, the next typing replaces it.
    m_filter->selectAll();
}

void KesPrefsPlaceholderPane::reloadActionsFromLayout()
{
    if (!m_model)
        return;
    // Cleared before the snapshot is checked, so a missing snapshot leaves an empty list and not
    // the former rows.
    m_model->clear();
    const std::shared_ptr<const KesLayoutSnapshot> snapshot = m_services.prefsLayoutSnapshot();
    if (!snapshot)
        return;
    for (const KesLayoutSnapshotItemPtr &item : snapshot->rootItems()) {
        // Skipped items leave no gap, so a row number need not be the item's place in the layout:
        // with Copy, an unnamed item and Paste, Paste is row 1 though its item is at 2.
        if (!item || item->displayName().isEmpty())
            continue;
        auto *row = new QStandardItem(item->displayName());
        row->setEditable(false);
        m_model->appendRow(row);
    }
}
