/*
 * Writes archives with libzip into a memory buffer and reads the finished bytes back, and can then
 * falsify header fields in them. makeZip gives empty bytes when an entry is refused or closing
 * fails. Patching overwrites in place, so no offset inside the archive moves.
 */
#include "ZipFixture.h"

#include <zip.h>

#include <sys/stat.h>

namespace kestest {

QByteArray makeZip(const QList<ZipEntry> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *archive = source ? zip_open_from_source(source, ZIP_TRUNCATE, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (source) {
            zip_source_free(source);
        }
        return {};
    }
    // The archive took over the source and drops it on close or discard. This extra reference
    // keeps the buffer readable afterwards and is given back at the end.
    zip_source_keep(source);
    bool ok = true;
    for (const ZipEntry &entry : entries) {
        const zip_flags_t encoding = entry.utf8Name ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437;
        zip_int64_t index = -1;
        if (entry.kind == ZipEntry::Kind::Folder) {
            index = zip_dir_add(archive, entry.name.constData(), encoding);
        } else {
            // The final 0 means libzip neither copies nor frees the data; the entries must stay
            // alive until zip_close has read them.
            zip_source_t *data = zip_source_buffer(archive, entry.data.constData(),
                                                   static_cast<zip_uint64_t>(entry.data.size()), 0);
            index = data ? zip_file_add(archive, entry.name.constData(), data, encoding) : -1;
            // Ownership of the source passes to the archive only when adding succeeds.
            if (index < 0 && data) {
                zip_source_free(data);
            }
            if (index >= 0) {
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                         entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
            }
        }
        if (index < 0) {
            ok = false;
            break;
        }
        quint32 type = 0;
        switch (entry.kind) {
        case ZipEntry::Kind::File:
            type = S_IFREG;
            break;
        case ZipEntry::Kind::Folder:
            type = S_IFDIR;
            break;
        case ZipEntry::Kind::SymbolicLink:
            type = S_IFLNK;
            break;
        }
        // A link is recognisable only by its type bits, so it gets Unix attributes even without a
        // mode.
        if (entry.mode || entry.kind == ZipEntry::Kind::SymbolicLink) {
            const quint32 mode = type | entry.mode.value_or(0777);
            // The Unix mode sits in the upper 16 bits: a file with 0644 is 0x81A4, stored as
            // 0x81A40000.
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             mode << 16);
        } else if (entry.kind == ZipEntry::Kind::File) {
            // No Unix bits at all: an archiver from a system without permissions.
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_DOS, 0);
        }
    }
    QByteArray bytes;
    if (ok && zip_close(archive) == 0) {
        zip_stat_t stat;
        if (zip_source_stat(source, &stat) == 0 && zip_source_open(source) == 0) {
            bytes.resize(static_cast<qsizetype>(stat.size));
            if (zip_source_read(source, bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) {
                bytes.clear();
            }
            zip_source_close(source);
        }
    } else {
        // A failed zip_close leaves the archive open, so it needs discarding just like one
        // abandoned in the loop.
        zip_discard(archive);
    }
    zip_source_free(source);
    return bytes;
}

void patchFirstEntryField(QByteArray &zip, int localOffset, quint32 value)
{
    auto put = [&](qsizetype at) {
        // Lowest byte first: 10 becomes 0A 00 00 00.
        for (int i = 0; i < 4; ++i) {
            zip[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    put(localOffset); // the first local header starts the archive
    // Finds the right header only if no entry's data contains these four bytes.
    const qsizetype central = zip.indexOf(QByteArray("PK\x01\x02", 4));
    if (central >= 0) {
        // The size at 22 in the local header is at 24 here.
        put(central + localOffset + 2); // central headers carry "version made by" before the same fields
    }
}

} // namespace kestest
