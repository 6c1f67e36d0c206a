// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/FileSystemKind.h"

#include <QByteArray>

// The threads a run keeps busy when no number is asked for.
//
// On a local disk reading a folder costs the CPU, not waiting: as many
// threads as the cores the process may run on, up to 8, past which the
// walk's own thread is what bounds the run. On a network or FUSE file
// system each reading waits on a round trip while the cores idle: many
// more threads than cores keep the link busy, whatever the cores.
struct DefaultJobs
{
    static constexpr int mostLocal = 8;
    static constexpr int remote = 16;

    // The choice for a source on a file system of kind, for a process that
    // may run on cores (at least 1 counted). A kind not known counts as local.
    static int choose(const FileSystemKind &kind, int cores);
    // The same for the folder at path, with the cores this process may run
    // on now (its CPU affinity).
    static int forSource(const QByteArray &path);
};
