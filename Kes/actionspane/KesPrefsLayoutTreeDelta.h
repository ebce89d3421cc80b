#pragma once

// One structural change of the outline (a row inserted, deleted or moved), in the order the view applies
// it: each index counts against the rows the deltas before it left.

#include "Kes/actionspane/KesPrefsItemInfo.h"

#include <QtGlobal>

#include <limits>

class KesPrefsLayoutTreeDelta {
public:
    enum class Kind : qint32 { Insert = 0, Delete = 1, Move = 2 };
    static constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();

    /// Null parents are the top level.
    KesPrefsLayoutTreeDelta(Kind kind, KesPrefsItemInfoPtr item, KesPrefsItemInfoPtr oldParent,
                            KesPrefsItemInfoPtr targetParent, qint64 oldIndex, qint64 newIndex);

    Kind kind() const { return m_kind; }
    const KesPrefsItemInfoPtr &item() const { return m_item; }
    /// Null for the top level and for inserts.
    const KesPrefsItemInfoPtr &oldParent() const { return m_oldParent; }
    /// Null for the top level and for deletes.
    const KesPrefsItemInfoPtr &targetParent() const { return m_targetParent; }
    /// kNotFound for an insert.
    qint64 oldIndex() const { return m_oldIndex; }
    /// kNotFound for a delete.
    qint64 newIndex() const { return m_newIndex; }

private:
    Kind m_kind;
    KesPrefsItemInfoPtr m_item;
    KesPrefsItemInfoPtr m_oldParent;
    KesPrefsItemInfoPtr m_targetParent;
    qint64 m_oldIndex;
    qint64 m_newIndex;
};
