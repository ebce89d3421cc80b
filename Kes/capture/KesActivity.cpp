/*
 * Maps each unrecognised cursor's fingerprint description to the application it was seen in; a
 * repeat sighting overwrites the entry, so the latest application wins.
 */
#include "Kes/capture/KesActivity.h"

KesActivity &KesActivity::sharedInstance()
{
    static auto *activity = new KesActivity(); // lives for the life of the process
    return *activity;
}

void KesActivity::recordCursor(const std::optional<CursorFacts> &cursor, const QString &bundleIdentifier)
{
    if (!cursor || !cursor->classification.isEmpty())
        return;
    m_cursors.insert(cursor->fingerprintDescription,
                     bundleIdentifier.isNull() ? UnknownApp : bundleIdentifier);
}
