/*
 * Maps a button role to a segment kind, with KindBack as the fallback.
 */
#include "Kes/popup/KesPopupWindowSegment.h"

qint64 KesPopupWindowSegment::kindForButtonRole(qint64 role)
{
    if (role == 0)
        return KindOrdinary;
    if (role == 2)
        return KindContinuation;
    return KindBack;
}
