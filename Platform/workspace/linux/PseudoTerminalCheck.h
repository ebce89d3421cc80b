#pragma once

// Whether a process is a terminal by what it does rather than by its name: a terminal emulator holds the
// master side of the pseudo-terminal its shell runs on, so one of its descriptors is the multiplexer
// /dev/ptmx (or the devpts instance's own /dev/pts/ptmx).

#include <QString>
#include <QtGlobal>

namespace platform {

/// True when one of the process's open descriptors (<procRoot>/<pid>/fd) links to a pseudo-terminal
/// multiplexer. False for pid 0 or below and for a process whose descriptors cannot be read (another
/// user's, one that ended).
bool processHoldsPseudoTerminalMaster(qint32 pid, const QString &procRoot = QStringLiteral("/proc"));

} // namespace platform
