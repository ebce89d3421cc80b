#include "XVKit/XVFlag.h"

bool XVFlag::tryRaise()
{
    if (m_on)
        return false;
    m_on = true;
    return true;
}
