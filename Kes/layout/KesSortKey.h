#pragma once

// Sort keys: decimal numbers on each layout row that order it among its siblings. Placing a row gives it
// a key between its neighbours, so only that row changes (and syncs); only when no room is left are the
// siblings renumbered. The arithmetic is exact base ten: the keys are stored as text and two machines
// must agree on every digit.

#include "Platform/store/DecimalNumber.h"

#include <QtGlobal>

/// The key of a first row, the step after a last one and the renumbering step.
inline constexpr qint64 KesSortKeyStep = 1000;

/// The smallest gap that may still be split: 0.000001.
platform::DecimalNumber KesSortKeyMinimumGap();
/// False for a missing key and for not-a-number.
bool KesSortKeyIsUsable(const platform::DecimalNumber &key);
