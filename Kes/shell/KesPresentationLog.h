#pragma once

// What the running program does with an event that is ready to present until the popup exists: it logs
// the event with the size of its menu and the length of its text (never the text itself).

#include "Kes/actions/KesEventDisplaying.h"

#include <QString>

class KesPresentationLog final : public KesEventDisplaying {
public:
    void presentResolvedMenuNodes(const KesResolvedMenuNodeList &nodes, const KesEventPtr &event) override;

    /// The line logged for the event.
    static QString lineForEvent(const KesResolvedMenuNodeList &nodes, const KesEventPtr &event);
};
