/*
 * Lists a process's descriptor directory and compares each link's text with the two multiplexer
 * paths, stopping at the first match.
 */
#include "Platform/workspace/linux/PseudoTerminalCheck.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace platform {

bool processHoldsPseudoTerminalMaster(qint32 pid, const QString &procRoot)
{
    if (pid <= 0)
        return false;
    const QDir descriptors(QStringLiteral("%1/%2/fd").arg(procRoot).arg(pid));
    // QDir::System keeps links to devices, sockets and pipes in the list.
    const QStringList names = descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        // The link's own text: the descriptor's file as the kernel names it, never followed.
        char target[64] = {};
        const ssize_t length =
            readlink(QFile::encodeName(descriptors.filePath(name)).constData(), target, sizeof target - 1);
        // A descriptor can close between the listing and this read; it is then skipped.
        if (length <= 0)
            continue;
        const QByteArray text(target, length);
        if (text == "/dev/ptmx" || text == "/dev/pts/ptmx")
            return true;
    }
    return false;
}

} // namespace platform
