#pragma once

// The digest of an action's option values, by which the layout compares actions when it merges
// duplicates: SHA-256 (lower-case hex) of the rows' "identifier US kind US value" texts, sorted and
// joined with RS; null when no row has an identifier.

#include "Kes/shell/core/KesdOptionValue.h"

#include <QList>
#include <QString>

#include <memory>

QString KesOptionDigest(const QList<std::shared_ptr<KesdOptionValue>> &rows);
