// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/FolderWatcher.h"

#include "listing/read/FolderReader.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// IN_ATTRIB: a folder whose permissions change is listed, or listed as
// unreadable. IN_EXCL_UNLINK: a file removed while still open is gone.
constexpr quint32 watchMask = IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE
    | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// The visible sub-folders of the open folder fd, links followed.
QVector<QByteArray> subFolders(int fd)
{
    QVector<QByteArray> names;
    alignas(8) char buffer[32768];
    for (;;) {
        const ssize_t size = ::getdents64(fd, buffer, sizeof buffer);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            break;
        for (ssize_t offset = 0; offset < size;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + offset);
            offset += entry->d_reclen;
            if (entry->d_name[0] == '.')
                continue;
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat target;
                isFolder = ::fstatat(fd, entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
            }
            if (isFolder)
                names.append(QByteArray(entry->d_name));
        }
    }
    return names;
}

// A deep tree keeps one folder open per level while its watches are added:
// allow as many open files as the system lets this process have.
void raiseOpenFileLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

FolderWatcher::FolderWatcher(QObject *parent)
    : QObject(parent)
{}

FolderWatcher::~FolderWatcher()
{
    closeAll();
}

void FolderWatcher::ignoreFile(const QByteArray &folder, const QByteArray &name)
{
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
    m_failed = false;
    m_scope = scope;
    m_top = folder;
    while (m_top.size() > 1 && m_top.endsWith('/'))
        m_top.chop(1);
    raiseOpenFileLimit();
    if (!watchTop(why, reason)) {
        closeAll();
        return false;
    }
    return true;
}

bool FolderWatcher::watchTop(Stop *why, QString *reason)
{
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
    const int fd = FolderReader::openFolder(m_top);
    if (fd < 0) {
        *why = Stop::FolderGone;
        *reason = FolderReader::systemReason(errno);
        return false;
    }
    if (!addTree(-1, QByteArray(), fd) || m_topWd < 0) {
        *why = m_stop;
        *reason = m_stopReason;
        return false;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
    return true;
}

void FolderWatcher::closeAll()
{
    // The notifier may be the one whose signal is being handled.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
    }
    m_notifier = nullptr;
    // Closing the instance removes all of its watches at once.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_folders.clear();
    m_movedAway.clear();
    m_topWd = -1;
}

void FolderWatcher::fail(Stop why, const QString &reason)
{
    if (m_failed)
        return;
    m_failed = true;
    closeAll();
    Q_EMIT stopped(why, reason);
}

bool FolderWatcher::addFolder(int parentWd, const QByteArray &name, int fd, int *wd)
{
    char handle[40];
    std::snprintf(handle, sizeof handle, "/proc/self/fd/%d", fd);
    *wd = ::inotify_add_watch(m_fd, handle, watchMask);
    if (*wd < 0) {
        if (errno == ENOSPC) {
            m_stop = Stop::WatchLimit;
            m_stopReason = QStringLiteral("fs.inotify.max_user_watches");
            return false;
        }
        if (errno == ENOMEM || parentWd < 0) {
            m_stop = Stop::SystemError;
            m_stopReason = FolderReader::systemReason(errno);
            return false;
        }
        return true; // gone meanwhile, or no longer a folder: nothing to watch
    }
    if (m_folders.contains(*wd)) {
        // Reached again through a link: watched already, and its folders too.
        *wd = -1;
        return true;
    }
    Folder folder;
    folder.parent = parentWd;
    folder.name = name;
    FolderStamp stamp;
    FolderReader::identify(fd, &folder.id, &stamp);
    m_folders.insert(*wd, folder);
    if (parentWd < 0)
        m_topWd = *wd;
    else
        m_folders[parentWd].children.insert(name, *wd);
    return true;
}

bool FolderWatcher::addTree(int parentWd, const QByteArray &name, int fd)
{
    // Depth first with a stack of its own: a tree may be thousands of levels deep.
    struct Level
    {
        int fd;
        int wd;
        QVector<QByteArray> names;
        qsizetype next = 0;
    };
    std::vector<Level> levels;
    const auto unwind = [&levels] {
        for (const Level &level : levels)
            ::close(level.fd);
    };

    int wd = -1;
    const bool added = addFolder(parentWd, name, fd, &wd);
    if (!added || wd < 0 || m_scope == Scope::SourceFiles) {
        ::close(fd);
        return added;
    }
    levels.push_back(Level {fd, wd, subFolders(fd)});
    while (!levels.empty()) {
        Level &level = levels.back();
        if (level.next == level.names.size()) {
            ::close(level.fd);
            levels.pop_back();
            continue;
        }
        const QByteArray child = level.names.at(level.next++);
        const int childFd = ::openat(level.fd, child.constData(), folderFlags);
        if (childFd < 0) {
            if (errno == EMFILE || errno == ENFILE) {
                m_stop = Stop::SystemError;
                m_stopReason = FolderReader::systemReason(errno);
                unwind();
                return false;
            }
            continue; // unreadable or gone: a change of its permissions is seen above it
        }
        int childWd = -1;
        if (!addFolder(level.wd, child, childFd, &childWd)) {
            ::close(childFd);
            unwind();
            return false;
        }
        if (childWd < 0) {
            ::close(childFd);
            continue;
        }
        levels.push_back(Level {childFd, childWd, subFolders(childFd)});
    }
    return true;
}

void FolderWatcher::addBelow(int parentWd, const QByteArray &name)
{
    if (m_scope == Scope::SourceFiles)
        return;
    const int parentFd = openWatched(parentWd);
    if (parentFd < 0)
        return;
    const int fd = ::openat(parentFd, name.constData(), folderFlags);
    ::close(parentFd);
    if (fd < 0)
        return;
    m_stopReason.clear();
    if (!addTree(parentWd, name, fd))
        fail(m_stop, m_stopReason);
}

void FolderWatcher::drop(int wd, bool watched)
{
    const auto it = m_folders.constFind(wd);
    if (it == m_folders.constEnd())
        return;
    if (it->parent >= 0) {
        const auto parent = m_folders.find(it->parent);
        if (parent != m_folders.end() && parent->children.value(it->name, -1) == wd)
            parent->children.remove(it->name);
    }
    std::vector<int> pending {wd};
    bool first = true;
    while (!pending.empty()) {
        const int next = pending.back();
        pending.pop_back();
        const auto folder = m_folders.constFind(next);
        if (folder == m_folders.constEnd())
            continue;
        for (const int child : folder->children)
            pending.push_back(child);
        if (!first || watched)
            ::inotify_rm_watch(m_fd, next);
        first = false;
        m_folders.erase(folder);
    }
}

QByteArray FolderWatcher::pathOf(int wd) const
{
    QVector<QByteArray> names;
    for (auto it = m_folders.constFind(wd); it != m_folders.constEnd() && it->parent >= 0;
         it = m_folders.constFind(it->parent))
        names.prepend(it->name);
    QByteArray path = m_top;
    for (const QByteArray &name : std::as_const(names)) {
        if (!path.endsWith('/'))
            path += '/';
        path += name;
    }
    return path;
}

int FolderWatcher::openWatched(int wd) const
{
    return FolderReader::openFolder(pathOf(wd));
}

bool FolderWatcher::listsFile(const QByteArray &name) const
{
    return m_scope != Scope::Folders && m_pattern.matches(QFile::decodeName(name));
}

void FolderWatcher::readEvents()
{
    alignas(struct inotify_event) char buffer[65536];
    for (;;) {
        const ssize_t size = ::read(m_fd, buffer, sizeof buffer);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            break;
        for (ssize_t offset = 0; offset < size;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + offset);
            offset += ssize_t(sizeof(struct inotify_event)) + event->len;
            handle(event->wd, event->mask, event->cookie,
                   event->len > 0 ? QByteArray(event->name) : QByteArray());
            if (m_failed)
                return;
            if (m_overflowed)
                break;
        }
        if (m_overflowed) {
            // Events were lost: watch the tree afresh (the events still queued
            // name the old watches) and list it again.
            m_overflowed = false;
            Stop why = Stop::SystemError;
            QString reason;
            closeAll();
            if (!watchTop(&why, &reason)) {
                fail(why, reason);
                return;
            }
            m_changed = true;
            break;
        }
    }
    // A folder moved out of the tree: its watches go with it.
    for (const int wd : std::as_const(m_movedAway))
        drop(wd, true);
    m_movedAway.clear();
    if (m_changed) {
        m_changed = false;
        Q_EMIT changed();
    }
}

void FolderWatcher::handle(int wd, quint32 mask, quint32 cookie, const QByteArray &name)
{
    if (mask & IN_Q_OVERFLOW) {
        m_overflowed = true;
        return;
    }
    if (mask & IN_IGNORED) {
        if (wd == m_topWd)
            fail(Stop::FolderGone, FolderReader::systemReason(ENOENT));
        else
            drop(wd, false);
        return;
    }
    const auto folder = m_folders.find(wd);
    if (folder == m_folders.end())
        return; // a watch already dropped
    if (name.isEmpty()) {
        if (wd == m_topWd && (mask & (IN_DELETE_SELF | IN_MOVE_SELF)))
            fail(Stop::FolderGone, FolderReader::systemReason(ENOENT));
        return; // the folder's own events; its parent is told with its name
    }
    if (name.startsWith('.'))
        return;
    if (mask & IN_ISDIR)
        folderEvent(wd, *folder, mask, cookie, name);
    else
        fileEvent(wd, *folder, mask, name);
}

void FolderWatcher::folderEvent(int wd, Folder &folder, quint32 mask, quint32 cookie,
                                const QByteArray &name)
{
    if (m_scope == Scope::SourceFiles)
        return;
    m_changed = true;
    if (mask & IN_MOVED_FROM) {
        const int child = folder.children.take(name); // watch descriptors are > 0
        if (child > 0)
            m_movedAway.insert(cookie, child);
    } else if (mask & IN_DELETE) {
        const int child = folder.children.value(name, -1);
        if (child >= 0)
            drop(child, true);
    } else if ((mask & IN_MOVED_TO) && m_movedAway.contains(cookie)) {
        const int child = m_movedAway.take(cookie);
        const auto moved = m_folders.find(child);
        if (moved != m_folders.end()) {
            moved->parent = wd;
            moved->name = name;
            folder.children.insert(name, child);
        }
    } else if (mask & (IN_CREATE | IN_MOVED_TO | IN_ATTRIB)) {
        // A folder that could not be read before may be readable now.
        if (!folder.children.contains(name))
            addBelow(wd, name);
    }
}

void FolderWatcher::fileEvent(int wd, const Folder &folder, quint32 mask, const QByteArray &name)
{
    // A file, or a link to anything.
    if (folder.id == m_ignoredFolder && name == m_ignoredName)
        return;
    if (mask & (IN_DELETE | IN_MOVED_FROM)) {
        const int child = folder.children.value(name, -1);
        if (child >= 0) {
            drop(child, true); // a link to a folder
            m_changed = true;
        } else if (listsFile(name)) {
            m_changed = true;
        }
        return;
    }
    if (mask & (IN_CREATE | IN_MOVED_TO))
        entryArrived(wd, mask, name);
    else if ((mask & IN_CLOSE_WRITE) && listsFile(name))
        m_changed = true;
}

void FolderWatcher::entryArrived(int wd, quint32 mask, const QByteArray &name)
{
    const int parentFd = openWatched(wd);
    struct stat self;
    struct stat target;
    const bool known
        = parentFd >= 0 && ::fstatat(parentFd, name.constData(), &self, AT_SYMLINK_NOFOLLOW) == 0;
    const bool resolved = known && ::fstatat(parentFd, name.constData(), &target, 0) == 0;
    if (parentFd >= 0)
        ::close(parentFd);
    if (!resolved)
        return; // gone already, or a dangling link: lists nothing
    if (S_ISDIR(target.st_mode)) {
        if (m_scope != Scope::SourceFiles) {
            addBelow(wd, name);
            m_changed = true;
        }
        return;
    }
    // A new file is being written: it is listed once closed. A link and
    // a second name of an existing file arrive whole.
    const bool whole = (mask & IN_MOVED_TO) || S_ISLNK(self.st_mode) || self.st_nlink > 1;
    if (whole && S_ISREG(target.st_mode) && listsFile(name))
        m_changed = true;
}
