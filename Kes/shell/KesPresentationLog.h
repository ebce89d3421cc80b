#pragma once

// What the running program does with an event that is ready to present until the popup exists: it logs
// the event, with the length of its text (never the text) and the way discovery found it.

#include "Kes/capture/KesEventPresenting.h"

#include <QString>

class KesPresentationLog final : public KesEventPresenting {
public:
    void presentEvent(const KesEventPtr &event) override;

    /// The line logged for the event.
    static QString lineForEvent(const KesEventPtr &event);
};
