#include "XVKit/XVProgramCode.h"

#include <QFile>

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace {

struct Layout {
    QList<XVProgramCode::Segment> loads;
    QList<XVProgramCode::Segment> relro;
    bool textRelocations = false;
    bool found = false;
};

bool hasTextRelocations(const ElfW(Dyn) * dynamic)
{
    for (const ElfW(Dyn) *entry = dynamic; entry && entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_TEXTREL)
            return true;
        if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL))
            return true;
    }
    return false;
}

int collectExecutable(struct dl_phdr_info *info, size_t, void *data)
{
    // The executable comes first and has no name.
    auto *layout = static_cast<Layout *>(data);
    layout->found = true;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &header = info->dlpi_phdr[i];
        const XVProgramCode::Segment segment{quintptr(info->dlpi_addr + header.p_vaddr),
                                             quintptr(header.p_memsz), (header.p_flags & PF_W) != 0};
        if (header.p_type == PT_LOAD)
            layout->loads.append(segment);
        else if (header.p_type == PT_GNU_RELRO)
            layout->relro.append(segment);
        else if (header.p_type == PT_DYNAMIC)
            layout->textRelocations =
                hasTextRelocations(reinterpret_cast<const ElfW(Dyn) *>(info->dlpi_addr + header.p_vaddr));
    }
    return 1;
}

bool debuggerAttached()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return true; // unknown: keep the pages
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed() != "0";
    return true;
}

} // namespace

QList<XVProgramCode::Range> XVProgramCode::releasableRanges(const QList<Segment> &loads,
                                                            const QList<Segment> &relro, bool textRelocations,
                                                            quintptr pageSize)
{
    QList<Range> ranges;
    if (textRelocations || pageSize == 0)
        return ranges;
    const auto down = [pageSize](quintptr value) {
        return value / pageSize * pageSize;
    };
    const auto up = [pageSize, down](quintptr value) {
        return down(value + pageSize - 1);
    };
    for (const Segment &load : loads) {
        if (load.writable || load.size == 0)
            continue;
        // Only whole pages: a page shared with a neighbouring segment may hold written bytes.
        QList<Range> pieces{{up(load.start), down(load.start + load.size)}};
        for (const Segment &span : relro) {
            const Range cut{down(span.start), up(span.start + span.size)};
            QList<Range> kept;
            for (const Range &piece : pieces) {
                if (cut.end <= piece.start || cut.start >= piece.end) {
                    kept.append(piece);
                    continue;
                }
                if (piece.start < cut.start)
                    kept.append({piece.start, cut.start});
                if (cut.end < piece.end)
                    kept.append({cut.end, piece.end});
            }
            pieces = kept;
        }
        for (const Range &piece : pieces)
            if (piece.start < piece.end)
                ranges.append(piece);
    }
    return ranges;
}

qint64 XVProgramCode::release()
{
    if (debuggerAttached())
        return 0;
    Layout layout;
    dl_iterate_phdr(collectExecutable, &layout);
    if (!layout.found)
        return 0;
    qint64 released = 0;
    for (const Range &range : releasableRanges(layout.loads, layout.relro, layout.textRelocations,
                                               quintptr(sysconf(_SC_PAGESIZE)))) {
        if (madvise(reinterpret_cast<void *>(range.start), range.end - range.start, MADV_DONTNEED) != 0)
            return -1;
        released += qint64(range.end - range.start);
    }
    return released;
}
