/*
 * Turns the stored response size setting into a byte cap, with a fallback for unusable values.
 */
#include "Kes/runtime/KesNetworkLimits.h"

#include "XVKit/XVDefaults.h"

#include <algorithm>

qint64 KesNetworkLimits::maxResponseBytes()
{
    const double value = XVDefaults::defaults().doubleForKey(KesHttpMaxResponseBytesKey);
    // NaN and values below 1 fail the comparison and take the default; 9.0e18 lies below the
    // qint64 maximum of about 9.22e18, so the cast stays defined.
    return value >= 1 ? static_cast<qint64>(std::min(value, 9.0e18)) : kDefaultMaxResponseBytes;
}
