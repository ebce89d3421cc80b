#pragma once

// The digest of an action's stored option values, kept on its layout row: actions whose values agree
// have equal digests, which is how duplicates made on two machines are told apart. It syncs, so every
// machine must compute it bit for bit alike: lines ordered by UTF-16 code units, never by locale.

#include "Kes/shell/core/KesdOptionValue.h"

#include <QList>
#include <QString>

#include <memory>

/// The newest live value rows of one action → lower-case hexadecimal SHA-256 of their lines
/// "identifier US kind US value" sorted and joined with RS; null when no row has an identifier.
QString KesOptionDigest(const QList<std::shared_ptr<KesdOptionValue>> &values);
