#pragma once

// Lets go of the program's own code pages once start-up is done. Start-up calls into nearly every part
// of the program once (each service is made and wired in its own file), and the kernel maps a file's
// pages in 64 KiB blocks around each page it faults in, so a start leaves nearly all of the executable's
// code and read-only data mapped although little of it runs again. Those pages are clean copies of the
// file: dropped from the process (madvise MADV_DONTNEED) they stay in the page cache, and the next call
// maps them again with a minor fault.
//
// Only the executable's segments that are never written are dropped: not the writable one, not the part
// made read-only after relocation (RELRO), and nothing when the code itself is relocated; and nothing
// while a debugger is attached, whose breakpoints live in private copies of code pages.

#include <QList>

class XVProgramCode {
public:
    XVProgramCode() = delete;

    /// One loaded segment of the executable, at its address in this process.
    struct Segment {
        quintptr start = 0;
        quintptr size = 0;
        bool writable = false;
    };
    /// [start, end), page-aligned.
    struct Range {
        quintptr start = 0;
        quintptr end = 0;
        bool operator==(const Range &other) const = default;
    };

    /// The whole pages of the read-only loads that lie outside every RELRO span (rounded out to pages);
    /// none when the code has relocations of its own.
    static QList<Range> releasableRanges(const QList<Segment> &loads, const QList<Segment> &relro,
                                         bool textRelocations, quintptr pageSize);

    /// Drops the executable's releasable pages from this process; the bytes let go of, 0 when a debugger
    /// is attached or there was nothing to drop, -1 when the kernel refused. Any thread.
    static qint64 release();
};
