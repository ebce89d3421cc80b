/*
 * Shows a list of applications in a dialog and hands the identifiers of the chosen ones to a
 * completion. The constructor filters and sorts the entries and keeps each bundle identifier in
 * its row's Qt::UserRole data, from which the other methods read it back. openWithCompletion()
 * stores the completion and returns at once; pressing Select or activating a row later ends in
 * selectChosen().
 */
#include "Kes/prefs/KesPrefsAppChooser.h"

#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/prefs/KesPrefsMetrics.h"

#include <QCollator>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kIconSize = 20;

} // namespace

KesPrefsAppChooser::KesPrefsAppChooser(QWidget *parent,
                                       std::optional<QList<platform::InstalledApplication>> apps)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("KesPrefsAppChooser"));
    setWindowTitle(KesLocalizedStrings::text(QStringLiteral("Choose Applications")));
    // Needed even when a list is passed in, because the rows' icons come from the workspace.
    std::shared_ptr<platform::Workspace> workspace = platform::Workspace::shared();
    // A list that was passed in but is empty stays empty; only a missing one falls back to the
    // installed applications.
    QList<platform::InstalledApplication> listed = apps ? *apps : workspace->installedApplications();
    // An entry without a name cannot be told apart in a list of names.
    listed.removeIf([](const platform::InstalledApplication &app) {
        // A name of blanks counts as no name, and a row without an identifier would have nothing
        // to return.
        return app.bundleIdentifier.isEmpty() || app.name.trimmed().isEmpty();
    });
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare as numbers, so "App 2" comes before "App 10".
    collator.setNumericMode(true);
    // Stable, so entries whose names compare equal keep the order they came in.
    std::stable_sort(
        listed.begin(), listed.end(),
        [&collator](const platform::InstalledApplication &a, const platform::InstalledApplication &b) {
            return collator.compare(a.name, b.name) < 0;
        });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(KesPrefsMetrics::outerMargin, KesPrefsMetrics::outerMargin,
                               KesPrefsMetrics::outerMargin, KesPrefsMetrics::outerMargin);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("AppChooserList"));
    m_list->setAccessibleName(KesLocalizedStrings::text(QStringLiteral("Applications")));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setIconSize(QSize(kIconSize, kIconSize));
    m_list->setUniformItemSizes(true);
    for (const platform::InstalledApplication &app : std::as_const(listed)) {
        auto *item = new QListWidgetItem(app.name, m_list);
        item->setData(Qt::UserRole, app.bundleIdentifier);
        item->setIcon(workspace->iconForBundleIdentifier(app.bundleIdentifier));
        item->setToolTip(app.bundleIdentifier);
    }
    m_list->setMinimumSize(360, 320);
    layout->addWidget(m_list);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_select =
        buttons->addButton(KesLocalizedStrings::text(QStringLiteral("Select")), QDialogButtonBox::AcceptRole);
    m_select->setObjectName(QStringLiteral("AppChooserSelectButton"));
    // No row is selected at first; the selection handler below switches the button on and off.
    m_select->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &KesPrefsAppChooser::selectChosen);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemSelectionChanged, this,
            [this] { m_select->setEnabled(!m_list->selectedItems().isEmpty()); });
    // Confirms the whole selection, not just the activated row.
    connect(m_list, &QListWidget::itemActivated, this, [this] { selectChosen(); });
}

void KesPrefsAppChooser::openWithCompletion(Completion completion)
{
    // Cancel leaves the completion stored but uncalled, and the next opening replaces it.
    m_completion = std::move(completion);
    setWindowModality(Qt::WindowModal);
    open();
    m_list->setFocus(Qt::OtherFocusReason);
}

QStringList KesPrefsAppChooser::listedBundleIdentifiers() const
{
    QStringList ids;
    for (int row = 0; row < m_list->count(); ++row)
        ids.append(m_list->item(row)->data(Qt::UserRole).toString());
    return ids;
}

void KesPrefsAppChooser::selectChosen()
{
    QStringList ids;
    // In the order shown, not the order clicked, so the result does not depend on how the user selected.
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->isSelected())
            ids.append(m_list->item(row)->data(Qt::UserRole).toString());
    }
    // Without a selection the dialog stays open and keeps its completion.
    if (ids.isEmpty())
        return;
    // Moved into a local before the dialog closes, so it runs once, and a completion that opens
    // the chooser again can store a new one without replacing the one still running.
    Completion completion = std::move(m_completion);
    m_completion = {};
    accept();
    if (completion)
        completion(ids);
}
