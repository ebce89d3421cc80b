#pragma once

// Decides from the gesture whether the user may want to act on a selection (Select), paste where they
// clicked (Paste), both, or neither; an event with neither goes no further. Control or the super key held
// at either end of the gesture rules everything out, since those gestures belong to the application.

#include "Kes/capture/KesEvent.h"

#include <QString>

class KesIntentionFilter {
public:
    /// Control and the command (super) key, in either flag word.
    static constexpr quint64 kDisallowedModifiers = 0x140000;

    struct Gesture {
        QString trigger;
        bool synthetic = false;
        quint64 modifierFlagsStart = 0;
        quint64 modifierFlagsEnd = 0;
        bool autoSelectingField = false;
        bool ignoreAutoSelect = false;
    };
    struct Verdict {
        quint32 intention = KesEventIntention::None;
        /// Set when a held modifier decided.
        bool disallowedModifier = false;
        quint64 flags = 0;
    };

    static Verdict intentionForGesture(const Gesture &gesture);
    /// Sets the event's intention, logs it and flushes under "IntentionFilter"; true when it is not none.
    static bool applyToEvent(const KesEventPtr &event);
    /// "Select", "Paste", "Select|Paste", or "None".
    static QString intentionDescription(quint32 intention);
};
