#pragma once

// The option row of one extension option bound to one action: it shows the action's current value (for
// the password, the in-memory sign-in password, which is never stored) and writes the user's edits back
// for that action, secrets to the keychain through the options store.

#include "Kes/extensions/KesExtensionOption.h"
#include "Kes/extensions/KesResolvedActionItem.h"
#include "Kes/prefs/KesPrefsOption.h"

class KesPrefsExtensionOptionRow {
public:
    KesPrefsExtensionOptionRow() = delete;

    /// The row set up in the order the row requires; last the block that stores each change.
    static KesPrefsOptionPtr prefsOptionForResolvedActionItem(const KesExtensionOptionPtr &option,
                                                              const KesResolvedActionItemPtr &item);
    /// 1 multiple → pop-up, 2 string → text, 3 boolean → checkbox, 4 password and 5 secret → secret,
    /// 6 heading → heading, anything else text.
    static KesPrefsOptionType prefsTypeForOption(const KesExtensionOption &option);
};
