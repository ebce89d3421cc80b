#pragma once

// The GNU build id of an object the dynamic loader has mapped, read from its note segments in memory.

#include <QByteArray>

#include <link.h>

class KesElfBuildId {
public:
    /// The raw id bytes, or empty when the object carries none.
    static QByteArray ofLoadedObject(const struct dl_phdr_info &info);
};
