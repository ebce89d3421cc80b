/*
 * Builds the Actions pane's two footer menus and works out where a new folder or separator goes
 * and what a new folder is called. The functions keep no state between calls: outline facts come
 * in through the seams, sync facts are read from the services at call time, and menu choices go
 * out through handlers. Placement is found first as a visible position, for a folder then moved to
 * fit the nesting limit, and last turned into a layout index. The folder chooser stands apart from
 * the menus and returns before the user has picked anything.
 */
#include "Kes/actionspane/KesPrefsActionsCreationMenus.h"

#include "Kes/layout/KesLayoutItemKind.h"
#include "Kes/popup/KesSymbols.h"
#include "Kes/prefs/KesLocalizedStrings.h"
#include "Kes/shell/KesPrefsServices.h"

#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QSet>

namespace {

// The literals are read as UTF-8 because some of them hold a non-ASCII ellipsis.
QString localized(const char *english)
{
    return KesLocalizedStrings::text(QString::fromUtf8(english));
}

QIcon symbol(const char *name)
{
    return QIcon(QPixmap::fromImage(KesSymbols::imageNamed(QString::fromLatin1(name))));
}

// The kinds as plain integers, so that they compare directly with the kind argument and with an
// item's kind().
constexpr qint32 kFolder = KesLayoutItemKindValue(KesLayoutItemKind::Folder);
constexpr qint32 kSeparator = KesLayoutItemKindValue(KesLayoutItemKind::Separator);
constexpr qint32 kAction = KesLayoutItemKindValue(KesLayoutItemKind::Action);

// Just after the row among its parent's visible children, the end when it is not found there.
qsizetype indexAfter(const KesPrefsItemInfoPtr &item, const QList<KesPrefsItemInfoPtr> &siblings)
{
    // With siblings A, B, C, the row B gives 2; a row that is not listed gives 3, which appends.
    const qsizetype at = siblings.indexOf(item);
    return at < 0 ? siblings.size() : at + 1;
}

} // namespace

// Only selectedItem may be left unset, which counts as no selection. The other seams are called
// without a check, so each one must be set.
std::optional<KesPrefsActionsCreationMenus::Target>
KesPrefsActionsCreationMenus::creationTargetForKind(qint32 kind, const OutlineSeams &seams)
{
    const KesPrefsItemInfoPtr selected = seams.selectedItem ? seams.selectedItem() : nullptr;
    KesPrefsItemInfoPtr parent;
    qsizetype visibleIndex = 0;
    if (!selected) {
        // Without a selection the item goes to the end of the top level, whatever its kind, and
        // the nesting limit is not asked.
        visibleIndex = seams.visibleChildren(nullptr).size();
    } else if (kind == kSeparator) {
        // A separator goes beside the selected row, even when that row is an expanded folder.
        parent = seams.parentOf(selected);
        visibleIndex = indexAfter(selected, seams.visibleChildren(parent));
    } else if (kind == kFolder) {
        // An expanded folder takes the new one as its first child; a collapsed folder or any other
        // row gets it as the next sibling.
        if (selected->kind() == kFolder && seams.isExpanded(selected)) {
            parent = selected;
            visibleIndex = 0;
        } else {
            parent = seams.parentOf(selected);
            visibleIndex = indexAfter(selected, seams.visibleChildren(parent));
        }
        // Parent and index are replaced together, because the index counts only among the children
        // of its own parent.
        const auto remapped = seams.remapToNestingLimit(parent, visibleIndex);
        if (!remapped)
            return std::nullopt;
        parent = remapped->first;
        visibleIndex = remapped->second;
    } else {
        return std::nullopt;
    }
    // The conversion comes last, as it needs the final parent; a negative result refuses the
    // creation.
    const qsizetype layoutIndex = seams.layoutIndex(parent, visibleIndex);
    if (layoutIndex < 0)
        return std::nullopt;
    return Target{parent, layoutIndex};
}

QString KesPrefsActionsCreationMenus::suggestedFolderName(const QList<KesPrefsItemInfoPtr> &allItems)
{
    // Names are stored trimmed and in lower case, so each candidate must be lowered too before it
    // is looked up.
    QSet<QString> used;
    for (const KesPrefsItemInfoPtr &item : allItems) {
        if (!item || (item->kind() != kAction && item->kind() != kFolder))
            continue;
        const QString name = item->displayName().trimmed().toLower();
        if (!name.isEmpty())
            used.insert(name);
    }
    const QString base = localized("Folder");
    if (!used.contains(base.toLower()))
        return base;
    // With "Folder" and "folder 2 " in the tree, "Folder 2" is found taken and "Folder 3" is
    // returned. The set is finite, so the loop ends.
    for (int number = 2;; ++number) {
        const QString candidate = QStringLiteral("%1 %2").arg(base).arg(number);
        if (!used.contains(candidate.toLower()))
            return candidate;
    }
}

QMenu *KesPrefsActionsCreationMenus::layoutCreationMenu(QWidget *parent, const CreationHandlers &handlers)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("ActionsCreationMenu"));
    menu->setTitle(QStringLiteral("ActionsCreationMenu"));
    QAction *folder = menu->addAction(symbol("folder"), localized("New Folder"));
    folder->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    // The handler is copied into the lambda, so the caller's struct need not outlive this call.
    // The menu as context ends the connection when it is destroyed.
    QObject::connect(folder, &QAction::triggered, menu, [handler = handlers.createFolder] {
        if (handler)
            handler();
    });
    QAction *separator = menu->addAction(symbol("minus"), localized("New Separator"));
    separator->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
    QObject::connect(separator, &QAction::triggered, menu, [handler = handlers.createSeparator] {
        if (handler)
            handler();
    });
    return menu;
}

QMenu *KesPrefsActionsCreationMenus::footerCommandMenu(QWidget *parent, KesPrefsServices &services,
                                                       const FooterHandlers &handlers)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("ActionsFooterMenu"));
    menu->setTitle(QStringLiteral("ActionsFooterMenu"));
    QAction *extensions = menu->addAction(localized("Manage Extensions…"));
    extensions->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    QObject::connect(extensions, &QAction::triggered, menu, [handler = handlers.showExtensions] {
        if (handler)
            handler();
    });
    menu->addSeparator();
    QAction *sync = menu->addAction(localized("iCloud Sync"));
    sync->setCheckable(true);
    // Setting the check mark here does not run the handler, since setChecked never emits
    // triggered. A click flips the mark before the handler runs, and the handler is not told the
    // new state.
    sync->setChecked(services.prefsICloudSyncEnabled());
    QObject::connect(sync, &QAction::triggered, menu, [handler = handlers.toggleSync] {
        if (handler)
            handler();
    });
    // The sync account of this system is a folder shared between machines.
    const QString folder = services.prefsSyncFolder();
    // The placeholder is "%@", which QString::arg does not know, so it is replaced as text:
    // "/srv/kes" gives "Sync Folder: /srv/kes…" in English.
    QAction *choose = menu->addAction(
        folder.isEmpty() ? localized("Choose Sync Folder…")
                         : localized("Sync Folder: %@…").replace(QStringLiteral("%@"), folder));
    choose->setObjectName(QStringLiteral("ChooseSyncFolder"));
    QObject::connect(choose, &QAction::triggered, menu, [handler = handlers.chooseSyncFolder] {
        if (handler)
            handler();
    });
    const std::optional<QString> message = services.prefsICloudUnavailableMessage();
    if (message && !message->isEmpty()) {
        QAction *line = menu->addAction(*message);
        line->setEnabled(false);
    }
    return menu;
}

void KesPrefsActionsCreationMenus::chooseSyncFolder(QWidget *window, KesPrefsServices &services)
{
    // open() returns at once, so the dialog lives on the heap and deletes itself when closed.
    auto *dialog = new QFileDialog(window, localized("Choose the folder your machines share for sync."));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setWindowModality(Qt::WindowModal);
    const QString current = services.prefsSyncFolder();
    if (!current.isEmpty())
        dialog->setDirectory(current);
    // The services outlive the settings window's dialogs: the application delegate keeps both.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [&services, window](const QString &path) {
        QString error;
        // An empty path never reaches the services. A folder they accept ends here silently;
        // otherwise the error text they filled in goes into the alert.
        if (path.isEmpty() || services.prefsSetSyncFolder(path, &error))
            return;
        // The alert's parent is the window, not the dialog, which is closing and would take a
        // child down with it.
        auto *alert =
            new QMessageBox(QMessageBox::Warning, QString(), localized("The folder cannot be used for sync."),
                            QMessageBox::Ok, window);
        alert->setInformativeText(error);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        alert->open();
    });
    dialog->open();
}
