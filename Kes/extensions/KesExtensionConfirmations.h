#pragma once

// Which extension packages the user has confirmed on this machine, by identifier and package digest, in
// this machine's defaults (never in the store, whose rows travel to the other machines). A package that
// arrives through sync and needs confirmation (unsigned, or asking for network, dynamic or script access)
// runs only once confirmed here; a changed package asks again. Installs on this machine confirm what
// they install, and the first load after this record existed confirms what was installed already.

#include "Kes/extensions/KesExtension.h"

#include <QString>

class KesExtensionConfirmations {
public:
    static const QString kDefaultsKey;

    /// Whether the record was ever written.
    static bool hasRecord();
    static bool isConfirmed(const QString &identifier, const QString &digest);
    static void setConfirmed(const QString &identifier, const QString &digest);
    static bool needsConfirmation(const KesExtension &extension);
};
