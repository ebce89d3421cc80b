/*
 * Sets the smallest gap to split and tests keys for use.
 */
#include "Kes/layout/KesSortKey.h"

platform::DecimalNumber KesSortKeyMinimumGap()
{
    return platform::DecimalNumber::fromMantissa(1, -6);
}

bool KesSortKeyIsUsable(const platform::DecimalNumber &key)
{
    return key.isFinite();
}
