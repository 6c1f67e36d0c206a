// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// Makes the runs that write into one destination folder take turns, so that
// a list and the files beside it always come from one run. The folder itself
// is locked (flock): no file is added to it, and the lock ends with the
// process, however it ends.
class DestinationLock final
{
public:
    DestinationLock() = default;
    ~DestinationLock() { unlock(); }
    DestinationLock(const DestinationLock &) = delete;
    DestinationLock &operator=(const DestinationLock &) = delete;

    // Waits until no other run holds folder. Where it cannot be locked (a
    // folder that cannot be opened, a file system without locks), the run
    // goes on unlocked: the publish that follows says what is wrong, if
    // anything.
    void lock(const QByteArray &folder);
    void unlock();
    bool isLocked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
