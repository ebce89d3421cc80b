#pragma once

// The early check of an extension's script against its entitlements: the configuration module reads the
// script for uses of the network and of outside scripts, and a use the extension is not entitled to
// refuses it with a message that names the use. The runtime refuses such calls anyway; this check says
// why before anything runs.

#include "Platform/foundation/KesError.h"

#include <QString>

/// True when the script may run with these entitlements: at once when both are held or the setting
/// DisableEntitlementSniff is on; otherwise unless the module finds a use of 'network' or 'script' the
/// extension lacks ("Using %@ requires the '%@' entitlement.", use and entitlement). A script the module
/// cannot read, or a failed call into it, is refused as well: the check never passes unread text.
/// `fileName` tells the module the language (".ts" is TypeScript).
bool KesCheckEntitlementNeedsInScript(const QString &script, const QString &fileName,
                                      bool hasNetworkEntitlement, bool hasScriptEntitlement,
                                      KesErrorPtr *error);
