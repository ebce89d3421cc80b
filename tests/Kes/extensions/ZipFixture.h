#pragma once

// Builds zip archives in memory with libzip for the loader tests.

#include <QByteArray>
#include <QList>

#include <optional>

namespace kestest {

struct ZipEntry {
    enum class Kind { File, Folder, SymbolicLink };

    QByteArray name; // as stored
    QByteArray data;
    Kind kind = Kind::File;
    std::optional<quint32> mode; // Unix permission bits; none keeps libzip's default attributes
    bool utf8Name = false;       // set the language-encoding flag; else the name is stored as code page 437
    bool stored = true;          // no compression, so tests can patch the bytes
};

/// The archive's bytes; empty when libzip refused to write it.
QByteArray makeZip(const QList<ZipEntry> &entries);

/// Replaces the 32-bit little-endian field at the offset in the local header and the central-directory
/// header of the first entry (offsets as in the local header: 14 CRC, 18 compressed size, 22 size).
void patchFirstEntryField(QByteArray &zip, int localOffset, quint32 value);

} // namespace kestest
