#pragma once

// Which option values a script may see.

#include <QtGlobal>

enum class KesOptionsExposure : quint8 {
    Public = 0, ///< values of non-secret options only
    All = 1,    ///< secret options included
};
