#pragma once

// One undo step of the Actions pane: the edit that undoes a layout edit, and after an undo the edit that
// applies it again. Both travel through the pane's edit road, which answers each applied edit with its
// own inverse, so that any sequence of undos and redos restores the arrangement row by row.

#include "Kes/layout/KesLayoutEdit.h"
#include "Kes/prefs/KesPrefsUndoCommand.h"

#include <functional>

class KesPrefsActionsUndoCommand : public KesPrefsUndoCommand {
public:
    /// Applies an inverse edit and refreshes the pane; the applied edit's own inverse, or null with
    /// *errorText set when the edit was refused.
    using ApplyInverse =
        std::function<KesLayoutEditConstPtr(const KesLayoutEditConstPtr &, QString *errorText)>;

    KesPrefsActionsUndoCommand(const QString &actionName, KesLayoutEditConstPtr inverseEdit,
                               ApplyInverse applyInverse);

    /// The edit the next undo (or, after an undo, the next redo) applies.
    const KesLayoutEditConstPtr &pendingEdit() const { return m_pendingEdit; }

protected:
    bool undoEdit(QString *errorText) override { return step(errorText); }
    bool redoEdit(QString *errorText) override { return step(errorText); }

private:
    bool step(QString *errorText);

    KesLayoutEditConstPtr m_pendingEdit;
    ApplyInverse m_applyInverse;
};
