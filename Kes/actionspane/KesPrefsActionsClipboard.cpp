#include "Kes/actionspane/KesPrefsActionsClipboard.h"
