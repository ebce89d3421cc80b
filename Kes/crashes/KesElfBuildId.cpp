/*
 * Walks the PT_NOTE segments of a mapped object and returns the descriptor of the first GNU
 * build-id note, reading from memory instead of opening the file.
 */
#include "Kes/crashes/KesElfBuildId.h"

#include <cstring>

#include <elf.h>

QByteArray KesElfBuildId::ofLoadedObject(const struct dl_phdr_info &info)
{
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr) &header = info.dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        const char *note = reinterpret_cast<const char *>(info.dlpi_addr + header.p_vaddr);
        const char *end = note + header.p_memsz;
        while (note + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) nhdr;
            std::memcpy(&nhdr, note, sizeof nhdr);
            const char *name = note + sizeof nhdr;
            // Name and descriptor are each padded to 4 bytes: a size of 4 stays 4, a size of 18
            // advances by 20.
            const char *desc = name + ((nhdr.n_namesz + 3) & ~3u);
            const char *next = desc + ((nhdr.n_descsz + 3) & ~3u);
            if (next > end)
                break;
            if (nhdr.n_type == NT_GNU_BUILD_ID && nhdr.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0)
                return QByteArray(desc, static_cast<qsizetype>(nhdr.n_descsz));
            note = next;
        }
    }
    return {};
}
