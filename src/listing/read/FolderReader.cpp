// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/read/FolderReader.h"

#include "listing/names/DiskName.h"
#include "listing/names/NaturalOrder.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace FolderReader {

qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The names of one kind as read, then decoded and put in their natural order.
struct Names
{
    QStringList text;
    QVector<QByteArray> bytes;
    QVector<FolderId> ids; // folders only

    // The names in their natural order, made one by one by made(i, text).
    template<typename Entry, typename Make>
    void sortInto(QVector<Entry> &sorted, WorkPool *pool, Make made)
    {
        // A folder of thousands is decoded and sorted in the pool, where
        // there is one: the walk waits for it, and nothing else can go on
        // before it.
        text.resize(bytes.size());
        const QVector<int> order = NaturalOrder::sortedIndices(
            text, bytes, pool, [this](qsizetype begin, qsizetype end) {
                for (qsizetype i = begin; i < end; ++i)
                    text[i] = DiskNames::toText(bytes.at(i));
            });
        sorted.reserve(order.size());
        for (const int i : order)
            sorted.append(made(i, DiskName {std::move(bytes[i]), std::move(text[i])}));
    }
};

} // namespace

namespace {

qint64 clockNow(clockid_t clock)
{
    struct timespec now;
    ::clock_gettime(clock, &now);
    return FolderReader::nanoseconds(now);
}

} // namespace

qint64 monotonicNow()
{
    return clockNow(CLOCK_MONOTONIC);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString normalized(const QString &path)
{
    QString out = path;
    while (out.size() > 1 && out.endsWith(u'/'))
        out.chop(1);
    if (!out.startsWith(u'/') && !out.isEmpty())
        out = childPath(QDir::currentPath(), out);
    return out;
}

QByteArrayView withoutTrailingSlashes(QByteArrayView path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

QByteArray normalized(const QByteArray &path)
{
    const qsizetype kept = withoutTrailingSlashes(path).size();
    QByteArray out = kept == path.size() ? path : path.first(kept);
    if (!out.startsWith('/') && !out.isEmpty()) {
        const QByteArray here = workingFolder();
        out = here.isEmpty() ? QByteArray() : childPath(here, out);
    }
    return out;
}

qsizetype lastSlash(QByteArrayView path)
{
    const void *slash = path.isEmpty() ? nullptr : ::memrchr(path.data(), '/', size_t(path.size()));
    return slash ? static_cast<const char *>(slash) - path.data() : -1;
}

QString childPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
}

QByteArray childPath(const QByteArray &folder, const QByteArray &name)
{
    // Made in place: the walk makes one for every folder it enters.
    const qsizetype slash = folder.endsWith('/') ? 0 : 1;
    QByteArray path(folder.size() + slash + name.size(), Qt::Uninitialized);
    char *o = path.data();
    std::memcpy(o, folder.constData(), size_t(folder.size()));
    o += folder.size();
    if (slash)
        *o++ = '/';
    std::memcpy(o, name.constData(), size_t(name.size()));
    return path;
}

QByteArray workingFolder()
{
    // getcwd() fails with ENOENT once the folder is removed, where Qt's own
    // call would fall back to "/" and resolve every relative path from there.
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    for (;;) {
        if (::getcwd(buffer.data(), size_t(buffer.size())))
            return QByteArray(buffer.constData());
        if (errno != ERANGE)
            return QByteArray();
        buffer.resize(buffer.size() * 2);
    }
}

int openFolder(const QByteArray &nativePath)
{
    if (nativePath.size() < PATH_MAX)
        return ::open(nativePath.constData(), folderFlags);

    // Past the limit the kernel refuses the whole path: go down level by level.
    int fd = ::open(nativePath.startsWith('/') ? "/" : ".", folderFlags);
    const QList<QByteArray> parts = nativePath.split('/');
    for (const QByteArray &part : parts) {
        if (fd < 0)
            break;
        if (part.isEmpty())
            continue;
        const int next = ::openat(fd, part.constData(), folderFlags);
        const int error = errno;
        ::close(fd);
        errno = error;
        fd = next;
    }
    return fd;
}

namespace {

void identity(const struct stat &self, FolderId *id, FolderStamp *stamp)
{
    *id = FolderId {quint64(self.st_dev), quint64(self.st_ino)};
    *stamp = FolderStamp {nanoseconds(self.st_mtim), nanoseconds(self.st_ctim)};
}

} // namespace

bool identifyAt(int dirFd, const char *name, FolderId *id, FolderStamp *stamp)
{
    struct stat self;
    if (::fstatat(dirFd, name, &self, 0) != 0 || !S_ISDIR(self.st_mode))
        return false;
    identity(self, id, stamp);
    return true;
}

bool identify(int fd, FolderId *id, FolderStamp *stamp)
{
    struct stat self;
    if (::fstat(fd, &self) != 0)
        return false;
    identity(self, id, stamp);
    return true;
}

namespace {

// The lists sized for the names of one buffer of entries, counted first: a
// list grown name by name is copied at each doubling, for every folder
// read. A link or an entry of no known kind may be either.
void reserveFor(const char *buffer, ssize_t size, Names &folders, Names &files)
{
    qsizetype dirs = 0;
    qsizetype others = 0;
    for (ssize_t offset = 0; offset < size;) {
        const auto *entry = reinterpret_cast<const dirent64 *>(buffer + offset);
        offset += entry->d_reclen;
        if (entry->d_name[0] == '.')
            continue;
        const bool either = entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
        dirs += entry->d_type == DT_DIR || either ? 1 : 0;
        others += entry->d_type != DT_DIR ? 1 : 0;
    }
    if (dirs > 0) {
        folders.bytes.reserve(folders.bytes.size() + dirs);
        folders.ids.reserve(folders.ids.size() + dirs);
    }
    if (others > 0)
        files.bytes.reserve(files.bytes.size() + others);
}

// The folders and files of one buffer of entries of the open folder fd.
void takeEntries(int fd, const char *buffer, ssize_t size, FolderContents &contents,
                 Names &folders, Names &files)
{
    for (ssize_t offset = 0; offset < size;) {
        const auto *entry = reinterpret_cast<const dirent64 *>(buffer + offset);
        offset += entry->d_reclen;
        if (entry->d_name[0] == '.')
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        bool isFile = entry->d_type == DT_REG;
        FolderId id {contents.id.device, quint64(entry->d_ino)};
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat target;
            if (::fstatat(fd, entry->d_name, &target, 0) == 0) {
                isFolder = S_ISDIR(target.st_mode);
                isFile = S_ISREG(target.st_mode);
                id = FolderId {quint64(target.st_dev), quint64(target.st_ino)};
            } else if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
                const int error = errno;
                contents.unread.append(FolderContents::Unread {QByteArray(entry->d_name), error});
            }
        }
        if (isFolder) {
            folders.bytes.append(QByteArray(entry->d_name));
            folders.ids.append(id);
        } else if (isFile) {
            files.bytes.append(QByteArray(entry->d_name));
        }
    }
}

} // namespace

bool readOpen(int fd, FolderContents &contents, QString *reason, WorkPool *pool)
{
    contents = FolderContents();
    if (!identify(fd, &contents.id, &contents.stamp)) {
        if (reason)
            *reason = systemReason(errno);
        return false;
    }
    constexpr qint64 margin = 3 * qint64(1000000000);
    const qint64 latest = std::max(contents.stamp.modified, contents.stamp.changed);
    contents.settled = clockNow(CLOCK_REALTIME) - latest > margin;
    contents.readAt = monotonicNow();
    Names folders;
    Names files;
    // getdents64 straight on the handle: no stream, no second handle, and the
    // caller keeps fd. It is read once, from its start, right after opening.
    alignas(8) char buffer[32768];
    for (;;) {
        const ssize_t size = ::getdents64(fd, buffer, sizeof buffer);
        if (size == 0)
            break;
        if (size < 0) {
            if (errno == EINTR)
                continue;
            if (reason)
                *reason = systemReason(errno);
            return false;
        }
        reserveFor(buffer, size, folders, files);
        takeEntries(fd, buffer, size, contents, folders, files);
    }
    folders.sortInto(contents.folders, pool, [&folders](int i, DiskName &&name) {
        return SubFolder {std::move(name), folders.ids.at(i)};
    });
    files.sortInto(contents.files, pool, [](int, DiskName &&name) { return std::move(name); });
    return true;
}

bool read(const QByteArray &nativePath, FolderContents &contents, QString *reason)
{
    const int fd = openFolder(nativePath);
    if (fd < 0) {
        if (reason)
            *reason = systemReason(errno);
        contents = FolderContents();
        return false;
    }
    const bool ok = readOpen(fd, contents, reason);
    ::close(fd);
    return ok;
}

} // namespace FolderReader
