#pragma once

// What the Actions pane's footer offers: the "+" menu that creates a folder or a separator, where the new
// item goes, the name a new folder gets, and the tools menu with the extensions sheet, the sync switch and
// the sync folder (this system's form of the sync account). Built on demand each time a menu opens, so
// the check mark and the message follow the current sync state. The pane's own rules (the outline's
// selection and expansion, the insertion rule and the nesting limit) come in as blocks. Main thread.

#include "Kes/actionspane/KesPrefsItemInfo.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class KesPrefsServices;
class QMenu;
class QWidget;

class KesPrefsActionsCreationMenus {
public:
    /// Where a created item goes: the parent row (null for the top level) and its index among the
    /// parent's layout children.
    struct Target {
        KesPrefsItemInfoPtr parent;
        qsizetype layoutChildIndex = 0;
    };
    struct OutlineSeams {
        /// The one selected row, null when none.
        std::function<KesPrefsItemInfoPtr()> selectedItem;
        /// A row's parent row, null at the top level.
        std::function<KesPrefsItemInfoPtr(const KesPrefsItemInfoPtr &item)> parentOf;
        /// The visible children of a row (null: the top level).
        std::function<QList<KesPrefsItemInfoPtr>(const KesPrefsItemInfoPtr &parent)> visibleChildren;
        std::function<bool(const KesPrefsItemInfoPtr &folder)> isExpanded;
        /// The insertion rule: a visible index under the parent as a layout index, or -1 when none.
        std::function<qsizetype(const KesPrefsItemInfoPtr &parent, qsizetype visibleIndex)> layoutIndex;
        /// The nesting limit for a subtree one folder deep (without the pointer): the target moved up to the
        /// nearest level that still takes one more folder, or none when no level does.
        std::function<std::optional<std::pair<KesPrefsItemInfoPtr, qsizetype>>(
            const KesPrefsItemInfoPtr &parent, qsizetype visibleIndex)>
            remapToNestingLimit;
    };
    struct CreationHandlers {
        std::function<void()> createFolder;
        std::function<void()> createSeparator;
    };
    struct FooterHandlers {
        std::function<void()> showExtensions;
        std::function<void()> toggleSync;
        std::function<void()> chooseSyncFolder;
    };

    /// The creation target for a kind (2 folder, 3 separator); none when refused.
    static std::optional<Target> creationTargetForKind(qint32 kind, const OutlineSeams &seams);
    /// "Folder", else "Folder 2", "Folder 3" ...: the first not taken by an action or folder of the tree,
    /// compared without case and blanks.
    static QString suggestedFolderName(const QList<KesPrefsItemInfoPtr> &allItems);

    /// "New Folder" (Ctrl+N) and "New Separator" (Ctrl+Alt+N).
    static QMenu *layoutCreationMenu(QWidget *parent, const CreationHandlers &handlers);
    /// "Manage Extensions…" (Ctrl+E), a separator, the sync switch checked when on, the sync folder chooser,
    /// and a disabled line with the reason sync cannot work, when there is one.
    static QMenu *footerCommandMenu(QWidget *parent, KesPrefsServices &services,
                                    const FooterHandlers &handlers);
    /// The folder chooser: a window-modal folder dialog with a completion; a refused folder gets an alert.
    static void chooseSyncFolder(QWidget *window, KesPrefsServices &services);
};
