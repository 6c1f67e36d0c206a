// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/publish/DestinationLock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

void DestinationLock::lock(const QByteArray &folder)
{
    // Overwriting m_fd would leave an earlier folder locked.
    unlock();
    m_fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    int locked = -1;
    // A signal may interrupt the wait.
    do
        locked = ::flock(m_fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    // isLocked() looks only at m_fd, so no unlocked descriptor stays.
    if (locked != 0)
        unlock();
}

void DestinationLock::unlock()
{
    // Closing it drops the lock.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
