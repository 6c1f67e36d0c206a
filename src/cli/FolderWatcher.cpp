// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/FolderWatcher.h"

#include "listing/read/FolderReader.h"

#include <QFile>
#include <QMetaMethod>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// IN_ATTRIB: a folder whose permissions change is listed, or listed as
// unreadable. IN_EXCL_UNLINK: a file removed while still open is gone.
constexpr quint32 watchMask = IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE
    | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// The events after which a folder's reading no longer holds.
constexpr quint32 entryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

bool isFolder(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

FolderWatcher::FolderWatcher(QObject *parent)
    : QObject(parent)
{
    m_look.setSingleShot(true);
    connect(&m_look, &QTimer::timeout, this, &FolderWatcher::look);
}

FolderWatcher::~FolderWatcher()
{
    closeAll();
}

void FolderWatcher::ignoreFile(const QByteArray &folder, const QByteArray &name)
{
    // The folder is remembered by identity rather than by path, so handle() recognises it by
    // whatever path it was reached. The name is stored only once that identity is known.
    const int fd = FolderReader::openFolder(folder);
    FolderStamp stamp;
    if (fd >= 0 && FolderReader::identify(fd, &m_ignoredFolder, &stamp))
        m_ignoredName = name;
    if (fd >= 0)
        ::close(fd);
}

bool FolderWatcher::start(const QByteArray &folder, Scope scope, Stop *why, QString *reason)
{
    closeAll();
    m_look.stop();
    m_failed = false;
    m_lost = false;
    m_scope = scope;
    m_top = FolderReader::normalized(folder);
    if (watchTop(why, reason))
        return true;
    closeAll();
    // Not there yet (a disk not mounted): watched once it is.
    if (*why == Stop::FolderGone) {
        lose(*reason);
        return true;
    }
    return false;
}

bool FolderWatcher::watchTop(Stop *why, QString *reason)
{
    m_refused = false;
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        *why = errno == EMFILE ? Stop::WatchLimit : Stop::SystemError;
        *reason = errno == EMFILE ? QStringLiteral("fs.inotify.max_user_instances")
                                  : FolderReader::systemReason(errno);
        return false;
    }
    // Watches are added through the folder's open handle, so that no path
    // length limits the depth of the tree.
    if (::access("/proc/self/fd", X_OK) != 0) {
        *why = Stop::SystemError;
        *reason = QStringLiteral("/proc: ") + FolderReader::systemReason(errno);
        return false;
    }
    if (!isFolder(m_top)) {
        *why = Stop::FolderGone;
        *reason = FolderReader::systemReason(errno ? errno : ENOTDIR);
        return false;
    }
    // The walks add the watches as they read the folders, the first of them
    // at once: it lists the whole tree.
    m_tree.setTop(m_top);
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
    return true;
}

int FolderWatcher::watch(const QByteArray &path, int fd)
{
    if (m_fd < 0 || m_refused)
        return -1;
    // Only the folders a list shows: the source's own, for its files alone.
    if (m_scope == Scope::SourceFiles && path != m_top)
        return -1;
    char handle[40];
    int opened = -1;
    if (fd < 0 && path.size() >= PATH_MAX)
        fd = opened = FolderReader::openFolder(path);
    if (fd >= 0)
        std::snprintf(handle, sizeof handle, "/proc/self/fd/%d", fd);
    const int wd = ::inotify_add_watch(m_fd, fd >= 0 ? handle : path.constData(), watchMask);
    const int error = errno;
    if (opened >= 0)
        ::close(opened);
    if (wd < 0 && (error == ENOSPC || error == ENOMEM)) {
        // Watching ends, but not under the walk's feet.
        m_refused = true;
        m_stop = error == ENOSPC ? Stop::WatchLimit : Stop::SystemError;
        m_stopReason = error == ENOSPC ? QStringLiteral("fs.inotify.max_user_watches")
                                       : FolderReader::systemReason(error);
    }
    return wd; // gone meanwhile, or no longer a folder: nothing to watch
}

void FolderWatcher::unwatch(int watch)
{
    if (m_fd >= 0)
        ::inotify_rm_watch(m_fd, watch);
}

void FolderWatcher::runEnded()
{
    if (m_fd < 0)
        return;
    m_tree.walkEnded(m_ignoredFolder);
    if (m_refused) {
        fail(m_stop, m_stopReason);
        return;
    }
    // The run could not read the source: gone since the watch started.
    if (m_tree.topWatch() < 0 && !isFolder(m_top)) {
        lose(FolderReader::systemReason(ENOENT));
        return;
    }
    if (m_tree.takeChangedWhileRead())
        Q_EMIT changed();
}

void FolderWatcher::closeAll()
{
    // The notifier may be the one whose signal is being handled.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
    }
    m_notifier = nullptr;
    m_tree.clear();
    // Closing the instance removes all of its watches at once.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void FolderWatcher::fail(Stop why, const QString &reason)
{
    if (m_failed)
        return;
    // Set before the signal: later failures stay silent until the next start(), and readEvents()
    // sees that it must leave its loop.
    m_failed = true;
    closeAll();
    Q_EMIT stopped(why, reason);
}

void FolderWatcher::lose(const QString &reason)
{
    if (m_lost || m_failed)
        return;
    m_lost = true;
    closeAll();
    m_look.start(firstLookMs);
    Q_EMIT sourceLost(reason);
}

void FolderWatcher::look()
{
    // A cheap look first: watching again costs an instance.
    if (!isFolder(m_top)) {
        m_look.start(std::min(m_look.interval() * 2, lastLookMs));
        return;
    }
    Stop why = Stop::SystemError;
    QString reason;
    if (!watchTop(&why, &reason)) {
        closeAll();
        if (why != Stop::FolderGone) {
            m_lost = false;
            fail(why, reason);
            return;
        }
        m_look.start(std::min(m_look.interval() * 2, lastLookMs));
        return;
    }
    m_lost = false;
    Q_EMIT sourceBack();
}

bool FolderWatcher::listsFile(int wd, const QByteArray &name) const
{
    // Every list shows the source folder's own files; only type 2 those below.
    const bool shown = m_scope == Scope::FoldersAndFiles || wd == m_tree.topWatch();
    return shown && m_pattern.matches(QFile::decodeName(name));
}

void FolderWatcher::readEvents()
{
    while (readBatch()) {
    }
    if (m_overflowed) {
        // Events were lost: the tree is watched and read afresh (the events
        // still queued name the old watches).
        m_overflowed = false;
        closeAll();
        Stop why = Stop::SystemError;
        QString reason;
        if (!watchTop(&why, &reason)) {
            closeAll();
            if (why == Stop::FolderGone)
                lose(reason);
            else
                fail(why, reason);
            return;
        }
        m_changed = true;
    }
    if (m_changed && m_fd >= 0) {
        m_changed = false;
        Q_EMIT changed();
    }
    m_changed = false;
}

bool FolderWatcher::readBatch()
{
    alignas(struct inotify_event) char buffer[65536];
    ssize_t size;
    do
        size = ::read(m_fd, buffer, sizeof buffer);
    while (size < 0 && errno == EINTR);
    if (size <= 0)
        return false;
    for (ssize_t offset = 0; offset < size;) {
        const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + offset);
        offset += ssize_t(sizeof(struct inotify_event)) + event->len;
        handle(event->wd, event->mask, event->len > 0 ? QByteArray(event->name) : QByteArray());
        if (m_fd < 0 || m_overflowed)
            return false;
    }
    return true;
}

void FolderWatcher::handle(int wd, quint32 mask, const QByteArray &name)
{
    if (mask & IN_Q_OVERFLOW) {
        m_overflowed = true;
        return;
    }
    const bool top = wd == m_tree.topWatch();
    if (top && (mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))) {
        lose(FolderReader::systemReason(ENOENT));
        return;
    }
    if (mask & IN_IGNORED) {
        m_tree.watchEnded(wd);
        return;
    }
    if (!m_tree.isWatched(wd))
        return; // a watch let go of
    if (name.isEmpty()) {
        // The folder's own events, but for its permissions, through a link
        // from elsewhere, are told to its parent with its name.
        if ((mask & IN_ATTRIB) && m_scope != Scope::SourceFiles) {
            m_tree.changedItself(wd);
            m_changed = true;
        }
        return;
    }
    if (name.startsWith('.'))
        return;
    // The list's own writes, where it lies below the source.
    if (name == m_ignoredName && m_tree.idOf(wd) == m_ignoredFolder)
        return;
    const bool shows = showsChange(wd, mask, name);
    keepTreeTrue(wd, mask, name);
    if (shows)
        seen(wd, name);
}

void FolderWatcher::keepTreeTrue(int wd, quint32 mask, const QByteArray &name)
{
    // A folder whose permissions changed is read again with all below it.
    if ((mask & entryEvents) || ((mask & IN_ATTRIB) && (mask & IN_ISDIR)))
        m_tree.changedIn(wd, name);
}

bool FolderWatcher::showsChange(int wd, quint32 mask, const QByteArray &name) const
{
    if (!(mask & IN_ISDIR))
        return fileShowsChange(wd, mask, name);
    return m_scope != Scope::SourceFiles;
}

bool FolderWatcher::fileShowsChange(int wd, quint32 mask, const QByteArray &name) const
{
    // A file, or a link to anything.
    if (mask & (IN_DELETE | IN_MOVED_FROM))
        return listsFile(wd, name) || (m_scope != Scope::SourceFiles && m_tree.showsFolder(wd, name));
    if (mask & (IN_CREATE | IN_MOVED_TO))
        return entryArrived(wd, mask, name);
    return (mask & IN_CLOSE_WRITE) && listsFile(wd, name);
}

bool FolderWatcher::entryArrived(int wd, quint32 mask, const QByteArray &name) const
{
    const QByteArray path = FolderReader::childPath(m_tree.pathOf(wd), name);
    struct stat self;
    struct stat target;
    if (::lstat(path.constData(), &self) != 0 || ::stat(path.constData(), &target) != 0)
        return false; // gone already, or a dangling link: lists nothing
    if (S_ISDIR(target.st_mode))
        return m_scope != Scope::SourceFiles;
    // A new file is being written: it is listed once closed. A link and
    // a second name of an existing file arrive whole.
    const bool whole = (mask & IN_MOVED_TO) || S_ISLNK(self.st_mode) || self.st_nlink > 1;
    return whole && S_ISREG(target.st_mode) && listsFile(wd, name);
}

void FolderWatcher::seen(int wd, const QByteArray &name)
{
    m_changed = true;
    if (isSignalConnected(QMetaMethod::fromSignal(&FolderWatcher::changeSeen)))
        Q_EMIT changeSeen(FolderReader::childPath(m_tree.pathOf(wd), name));
}
