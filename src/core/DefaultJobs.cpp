// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/DefaultJobs.h"

#include <QThread>

#include <algorithm>

// Sets a source's thread count from its file system: a fixed 16 when remote, else the cores,
// clamped to 1..8.
int DefaultJobs::choose(const FileSystemKind &kind, int cores)
{
    if (kind.known && kind.remote)
        return remote;
    return std::clamp(cores, 1, mostLocal);
}

int DefaultJobs::forSource(const QByteArray &path)
{
    return choose(FileSystemKind::of(path), QThread::idealThreadCount());
}
