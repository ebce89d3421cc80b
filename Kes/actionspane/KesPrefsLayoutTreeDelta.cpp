/*
 * Stores the values of one outline change exactly as given, without checking them, so the caller
 * passes kNotFound and null parents where the kind calls for them.
 */
#include "Kes/actionspane/KesPrefsLayoutTreeDelta.h"

KesPrefsLayoutTreeDelta::KesPrefsLayoutTreeDelta(Kind kind, KesPrefsItemInfoPtr item,
                                                 KesPrefsItemInfoPtr oldParent,
                                                 KesPrefsItemInfoPtr targetParent, qint64 oldIndex,
                                                 qint64 newIndex)
    : m_kind(kind), m_item(std::move(item)), m_oldParent(std::move(oldParent)),
      m_targetParent(std::move(targetParent)), m_oldIndex(oldIndex), m_newIndex(newIndex)
{}
