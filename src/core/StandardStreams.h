// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Standard output and standard error closed at exit as coreutils close
// them: output that never reached its file (a full disk, a closed
// descriptor, a terminal gone) turns a success into a failure instead of
// being lost in silence.
namespace StandardStreams {

// Call first in main(). A standard descriptor that was closed at the start
// (">&-") is taken by /dev/null opened the wrong way round, so that every
// write to it fails as it should, with EBADF, instead of the descriptor
// number being handed to the next file opened and output landing there.
void holdClosedDescriptors();

// Flushes and closes stdout and flushes stderr. A failed write on stdout
// is reported on stderr as "PROGRAM: write error: REASON"; knownReason is
// the reason of a failure met earlier, when the system's error number of
// that write is gone. Returns status, or failureStatus when status is 0
// and a write failed. A failed write on stderr counts too, unless
// stderrMayBeGone: after a hangup the terminal that would have shown it is
// no longer there.
int closeAtExit(const char *program, int status, int failureStatus, bool stderrMayBeGone = false,
                const QString &knownReason = QString());

} // namespace StandardStreams
