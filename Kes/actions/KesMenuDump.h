#pragma once

// A built menu as an indented text tree, one node a line, for logs, debugging and tests:
//
//   section
//     action "Copy" icon=symbol:doc.on.doc mode=1 source=A1 performable
//     submenu "Tools" icon=symbol:folder.fill mode=1 source=F1
//       action "Paste" icon=none mode=1 source=A2
//   section page
//     submenu "More" icon=none mode=1 source=A3 lazy (children not delivered)
//
// Section and separator lines carry their page flags; children that are lazy and not yet delivered are
// not asked for. Main thread.

#include "Kes/actions/KesResolvedMenuNode.h"

#include <QString>

class KesMenuDump {
public:
    KesMenuDump() = delete;

    static QString textForResolvedMenuNodes(const KesResolvedMenuNodeList &nodes);
    /// One node's line, without indentation or children.
    static QString lineForResolvedMenuNode(const KesResolvedMenuNode &node);
};
