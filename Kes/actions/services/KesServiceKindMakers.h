#pragma once

// Installs the makers of the seven config-declared kinds into KesServiceKind (the program does this once
// at start-up, before any extension loads; tests install and remove them around their cases).

/// Every kind's maker.
void KesInstallServiceKindMakers();
/// Removes every kind's maker again.
void KesRemoveServiceKindMakers();
