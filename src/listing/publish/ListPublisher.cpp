// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/publish/ListPublisher.h"

#include "core/WorkPool.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The kernel's own limit on links followed in one look-up.
constexpr int maxLinks = 40;

PublishTarget::Kind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return PublishTarget::Kind::File;
    if (S_ISDIR(mode))
        return PublishTarget::Kind::Folder;
    if (S_ISFIFO(mode))
        return PublishTarget::Kind::Fifo;
    if (S_ISSOCK(mode))
        return PublishTarget::Kind::Socket;
    return PublishTarget::Kind::Device;
}

bool readLink(const QByteArray &path, QByteArray *target)
{
    QByteArray buffer(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t size = ::readlink(path.constData(), buffer.data(), size_t(buffer.size()));
        if (size < 0)
            return false;
        if (size < buffer.size()) {
            *target = buffer.left(size);
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The folder part of a path, "." when it has none.
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// Whether a link that owner made in folder may be followed: not where
// others may write to the folder, unless the running user or the folder's
// owner made it. Otherwise anyone who may write there could point our
// write at a file of theirs choosing.
bool mayFollow(const QByteArray &folder, uid_t owner)
{
    struct stat info;
    if (::stat(folder.constData(), &info) != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true; // a folder not found: the look-up that follows says why
    return owner == ::geteuid() || owner == info.st_uid;
}

// The first part of path that is a link not to be followed, with its owner.
bool plantedLinkOn(const QByteArray &path, QByteArray *link, uid_t *owner)
{
    for (qsizetype from = path.startsWith('/') ? 1 : 0; from < path.size();) {
        qsizetype slash = path.indexOf('/', from);
        if (slash < 0)
            slash = path.size();
        const QByteArray prefix = path.left(slash);
        struct stat info;
        if (slash > from && ::lstat(prefix.constData(), &info) == 0 && S_ISLNK(info.st_mode)
            && !mayFollow(folderOf(prefix), info.st_uid)) {
            *link = prefix;
            *owner = info.st_uid;
            return true;
        }
        from = slash + 1;
    }
    return false;
}

QString userName(uid_t uid)
{
    struct passwd entry;
    struct passwd *found = nullptr;
    QByteArray buffer(16384, Qt::Uninitialized);
    if (::getpwuid_r(uid, &entry, buffer.data(), size_t(buffer.size()), &found) != 0 || !found)
        return QString();
    return QString::fromLocal8Bit(found->pw_name);
}

} // namespace

ListPublisher::ListPublisher() = default;

ListPublisher::~ListPublisher()
{
    cancel();
}

PublishTarget ListPublisher::inspect(const QString &path)
{
    return inspect(QFile::encodeName(path));
}

PublishTarget ListPublisher::inspect(const QByteArray &nativePath)
{
    PublishTarget target;
    QByteArray current = nativePath;
    struct stat info;
    int links = 0;
    for (;;) {
        if (plantedLinkOn(current, &target.linkPath, &target.linkOwner)) {
            target.kind = PublishTarget::Kind::PlantedLink;
            target.linkOwnerName = userName(target.linkOwner);
            target.nativePath = current;
            target.path = QFile::decodeName(current);
            return target;
        }
        if (::lstat(current.constData(), &info) != 0) {
            if (errno != ENOENT) {
                target.kind = PublishTarget::Kind::Unreachable;
                target.reason = systemReason(errno);
                target.nativePath = current;
                target.path = QFile::decodeName(current);
                return target;
            }
            target.kind = PublishTarget::Kind::Missing;
            break;
        }
        if (!S_ISLNK(info.st_mode)) {
            target.kind = kindOf(info.st_mode);
            target.permissions = unsigned(info.st_mode & 0777);
            break;
        }
        QByteArray link;
        if (++links > maxLinks || !readLink(current, &link)) {
            target.kind = PublishTarget::Kind::Unreachable;
            target.reason = systemReason(links > maxLinks ? ELOOP : errno);
            target.nativePath = current;
            target.path = QFile::decodeName(current);
            return target;
        }
        // A relative target is relative to the link's own folder.
        current = link.startsWith('/') || !current.contains('/')
            ? link
            : current.left(current.lastIndexOf('/') + 1) + link;
    }

    // The folder named without links, "." or "..": the aside file and the
    // rename then go to the same folder, whatever the path's text looks like.
    const QByteArray name = nameOf(current);
    char *const folder = ::realpath(folderOf(current).constData(), nullptr);
    if (!folder) {
        target.kind = PublishTarget::Kind::Unreachable;
        target.reason = systemReason(errno);
        target.nativePath = current;
        target.path = QFile::decodeName(current);
        return target;
    }
    QByteArray resolved(folder);
    std::free(folder);
    if (name.isEmpty() || name == "." || name == "..") {
        // It names the folder itself (or its parent).
        target.kind = PublishTarget::Kind::Folder;
    } else {
        if (!resolved.endsWith('/'))
            resolved += '/';
        resolved += name;
    }
    target.nativePath = resolved;
    target.path = QFile::decodeName(resolved);
    return target;
}

bool ListPublisher::open(const QString &path, WorkPool *pool)
{
    return open(QFile::encodeName(path), pool);
}

bool ListPublisher::write(QByteArrayView bytes)
{
    if (!isOpen() || m_error != Error::None)
        return false;
    m_synced = false;
    m_syncHanded = false;
    m_buffer.append(bytes.data(), bytes.size());
    return m_buffer.size() + m_takenSize < bufferSize || spill();
}

bool ListPublisher::failSystem(const QString &reason)
{
    if (m_error == Error::None)
        m_error = Error::System;
    m_errorString = reason;
    return false;
}

namespace {

// A name for a file of our own beside name: hidden, and unlikely to be
// taken; the caller retries on EEXIST.
QByteArray asideName(const QByteArray &name)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray out = '.' + name.left(200) + '.';
    for (int i = 0; i < 8; ++i)
        out += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return out;
}

// Whether name is one asideName(listName) could have made.
bool isAsideName(QByteArrayView name, const QByteArray &listName)
{
    const QByteArray lead = '.' + listName.left(200) + '.';
    if (name.size() != lead.size() + 8 || !name.startsWith(lead))
        return false;
    for (const char c : name.last(8)) {
        if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

// Linking an unnamed file into a folder goes through /proc (linkat with
// AT_EMPTY_PATH needs a privilege): without /proc, a named file is used.
bool canLinkUnnamed()
{
    return ::access("/proc/self/fd", X_OK) == 0;
}

// Writes all of bytes to fd: 0, or the system's error number. A full disk
// first shows as a short write; the next one says why.
int writeAll(int fd, QByteArrayView bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        data += written;
        left -= written;
    }
    return 0;
}

} // namespace

// Writes the bytes of pieces, those copied from copied where they lie, to
// fd in as few calls as the system takes: 0, or the system's error number.
int ListPublisher::writeAllPieces(int fd, const QByteArray &copied,
                                  const std::vector<Piece> &pieces)
{
    constexpr int mostVectors = 256;
    iovec vectors[mostVectors];
    const auto bytesOf = [&copied](const Piece &piece) {
        return piece.taken.isNull() ? copied.constData() + piece.from : piece.taken.constData();
    };
    std::size_t next = 0; // the first piece not wholly written
    qsizetype done = 0; // of it
    while (next < pieces.size()) {
        int count = 0;
        for (std::size_t i = next; i < pieces.size() && count < mostVectors; ++i) {
            const qsizetype skip = i == next ? done : 0;
            vectors[count].iov_base = const_cast<char *>(bytesOf(pieces[i]) + skip);
            vectors[count].iov_len = std::size_t(pieces[i].size - skip);
            ++count;
        }
        const ssize_t written = ::writev(fd, vectors, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        for (qsizetype left = written; left > 0;) {
            const qsizetype rest = pieces[next].size - done;
            if (left < rest) {
                done += left;
                break;
            }
            left -= rest;
            ++next;
            done = 0;
        }
    }
    return 0;
}

bool ListPublisher::writeTaken(QByteArray &&bytes)
{
    if (!isOpen() || m_error != Error::None)
        return false;
    // A few bytes cost less to copy than to hand on.
    if (bytes.size() < takenFrom)
        return write(QByteArrayView(bytes));
    m_synced = false;
    endCopiedPiece();
    m_takenSize += bytes.size();
    const qsizetype size = bytes.size();
    m_pieces.push_back(Piece {std::move(bytes), 0, size});
    return m_buffer.size() + m_takenSize < bufferSize || spill();
}

void ListPublisher::endCopiedPiece()
{
    if (m_buffer.size() > m_copiedFrom)
        m_pieces.push_back(Piece {QByteArray(), m_copiedFrom, m_buffer.size() - m_copiedFrom});
    m_copiedFrom = m_buffer.size();
}

int ListPublisher::writeOut(const QByteArray &copied, const std::vector<Piece> &pieces,
                            bool writeBack)
{
    qsizetype size = copied.size();
    int error = 0;
    if (pieces.empty()) {
        error = writeAll(m_fd, copied);
    } else {
        size = 0;
        for (const Piece &piece : pieces)
            size += piece.size;
        error = writeAllPieces(m_fd, copied, pieces);
    }
    if (error != 0 || !writeBack)
        return error;
#ifdef Q_OS_LINUX
    // Started, not waited for: the final sync finds it under way or done.
    ::sync_file_range(m_fd, m_written, size, SYNC_FILE_RANGE_WRITE);
#endif
    m_written += size;
    return 0;
}

bool ListPublisher::spill()
{
    if (!m_pieces.empty())
        endCopiedPiece();
    if (m_pool)
        return handOn(false);
    const int error = writeOut(m_buffer, m_pieces, true);
    return bufferWritten(error);
}

bool ListPublisher::handOn(bool andSync)
{
    std::unique_lock<std::mutex> lock(m_pool->mutex());
    m_pool->waitUntil(lock, [this] { return !m_writing; });
    const int error = std::exchange(m_handedError, 0);
    if (error == 0) {
        // The room of the bytes written before comes back for the next ones.
        std::swap(m_handed, m_buffer);
        std::swap(m_handedPieces, m_pieces);
        m_handedSync = andSync;
        m_writing = true;
        ++m_tasks;
        m_pool->postLocked([this] { writeHanded(); });
    }
    m_pool->release(lock);
    return bufferWritten(error);
}

void ListPublisher::writeHanded()
{
    WorkPool &pool = *m_pool;
    int error = writeOut(m_handed, m_handedPieces, !m_handedSync);
    if (error == 0 && m_handedSync && ::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    // The taken bytes are freed here, not on the thread that gave them.
    m_handedPieces.clear();
    m_handed.resize(0);
    std::unique_lock<std::mutex> lock(pool.mutex());
    m_handedError = error;
    m_writing = false;
    --m_tasks;
    pool.handedIn();
    // The publisher may be gone once the lock is let go.
    pool.release(lock);
}

bool ListPublisher::takeHanded()
{
    if (!m_pool)
        return true;
    std::unique_lock<std::mutex> lock(m_pool->mutex());
    m_pool->waitUntil(lock, [this] { return !m_writing; });
    const int error = std::exchange(m_handedError, 0);
    m_pool->release(lock);
    if (error != 0)
        return failSystem(systemReason(error));
    if (m_syncHanded)
        m_synced = true;
    m_syncHanded = false;
    return true;
}

bool ListPublisher::open(const QByteArray &nativePath, WorkPool *pool)
{
    cancel();
    m_synced = false;
    m_syncHanded = false;
    m_written = 0;
    m_error = Error::None;
    m_errorString.clear();
    m_target = inspect(nativePath);
    if (m_target.refused()) {
        m_error = Error::Refused;
        return false;
    }
    if (m_target.kind == PublishTarget::Kind::Unreachable)
        return failSystem(m_target.reason);

    const QByteArray &native = m_target.nativePath;
    struct stat old;
    const bool replaces = m_target.exists() && ::stat(native.constData(), &old) == 0;
    // A file that cannot be written (immutable, read-only, another user's)
    // is not replaced behind its owner's back, as an editor would not.
    if (replaces && ::access(native.constData(), W_OK) != 0)
        return failSystem(systemReason(errno));

    m_folder = ::open(folderOf(native).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0)
        return failSystem(systemReason(errno));
    m_name = nameOf(native);
    // Until it has the old list's bits, nobody else may open it.
    const mode_t mode = replaces ? 0600 : 0666;
    m_fd = canLinkUnnamed() ? ::openat(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode) : -1;
    // Not every file system has unnamed files (EOPNOTSUPP), nor every kernel
    // (EISDIR, EINVAL): a named one then, which a kill leaves behind.
    if (m_fd < 0
        && (!canLinkUnnamed() || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_asideName = asideName(m_name);
            m_fd = ::openat(m_folder, m_asideName.constData(),
                            O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
        if (m_fd < 0)
            m_asideName.clear();
    }
    if (m_fd < 0) {
        const int error = errno;
        cancel();
        return failSystem(systemReason(error));
    }
    m_pool = pool;
    if (replaces && old.st_size >= unloadFrom)
        unloadOld(native);
    if (replaces) {
        // The owner and group first, as root or where the group is ours:
        // a change of owner may clear bits. Refused, the bits still hold.
        if (::fchown(m_fd, geteuid() == 0 ? old.st_uid : uid_t(-1), old.st_gid) != 0) {}
        if (::fchmod(m_fd, old.st_mode & 0777) != 0) {
            const int error = errno;
            cancel();
            return failSystem(systemReason(error));
        }
    }
    m_buffer.reserve(bufferSize);
    return true;
}

void ListPublisher::removeLeftAside(const QByteArray &nativePath)
{
    const PublishTarget target = inspect(nativePath);
    if (target.kind != PublishTarget::Kind::File && target.kind != PublishTarget::Kind::Missing)
        return;
    const QByteArray name = nameOf(target.nativePath);
    const int folder
        = ::open(folderOf(target.nativePath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    // The listing has a descriptor of its own: closedir() closes it.
    DIR *const entries = ::fdopendir(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    while (entries) {
        const dirent *const entry = ::readdir(entries);
        if (!entry)
            break;
        struct stat info;
        // Only the running user's own files: another user's run may have
        // left one, which is theirs to remove.
        if (isAsideName(entry->d_name, name)
            && ::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            ::unlinkat(folder, entry->d_name, 0);
    }
    if (entries)
        ::closedir(entries);
    ::close(folder);
}

bool ListPublisher::isOpen() const
{
    return m_fd >= 0;
}

void ListPublisher::unloadOld(const QByteArray &nativePath)
{
    // The rename that publishes the new file frees the old one's pages
    // there and then, milliseconds for a list of megabytes: they are let go
    // of now, by the pool where there is one, while the new one is made. The
    // old file stays whole on disk, read from there until it is replaced.
    m_oldFd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_oldFd < 0)
        return;
    if (!m_pool) {
        if (::posix_fadvise(m_oldFd, 0, 0, POSIX_FADV_DONTNEED) != 0) {}
        return;
    }
    std::unique_lock<std::mutex> lock(m_pool->mutex());
    m_unloading = true;
    ++m_tasks;
    m_pool->postLocked([this, fd = m_oldFd] {
        if (::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {}
        WorkPool &pool = *m_pool;
        std::unique_lock<std::mutex> lock(pool.mutex());
        m_unloading = false;
        --m_tasks;
        pool.handedIn();
        pool.release(lock);
    });
    m_pool->release(lock);
}

bool ListPublisher::bufferWritten(int error)
{
    m_buffer.resize(0);
    m_pieces.clear();
    m_copiedFrom = 0;
    m_takenSize = 0;
    return error == 0 || failSystem(systemReason(error));
}

bool ListPublisher::flush()
{
    if (!m_pieces.empty())
        endCopiedPiece();
    const int error = writeOut(m_buffer, m_pieces, false);
    return bufferWritten(error);
}

bool ListPublisher::sync()
{
    if (!m_pool)
        return syncHere();
    if (m_synced || m_syncHanded)
        return true;
    if (!isOpen() || m_error != Error::None)
        return false;
    if (!m_pieces.empty())
        endCopiedPiece();
    m_syncHanded = handOn(true);
    return m_syncHanded;
}

bool ListPublisher::syncHere()
{
    // What the pool was handed first, then the rest here.
    if (!takeHanded()) {
        m_buffer.resize(0);
        return false;
    }
    if (m_synced)
        return true;
    if (!isOpen() || m_error != Error::None || !flush())
        return false;
    // On disk before it is published, so that a power cut never leaves an
    // empty or short file under the name.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        return failSystem(systemReason(errno));
    m_synced = true;
    return true;
}

bool ListPublisher::commit(OldFile old)
{
    if (!syncHere()) {
        cancel();
        return false;
    }
    // Something other than a file took the name meanwhile: a rename would
    // replace it.
    struct stat now;
    if (::fstatat(m_folder, m_name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0
        && !S_ISREG(now.st_mode) && !S_ISLNK(now.st_mode)) {
        m_target.kind = kindOf(now.st_mode);
        m_error = Error::Refused;
        cancel();
        return false;
    }

    if (m_asideName.isEmpty()) {
        // An unnamed file gets a name of its own first, then the list's.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_asideName = asideName(m_name);
            if (::linkat(AT_FDCWD, self.constData(), m_folder, m_asideName.constData(),
                         AT_SYMLINK_FOLLOW)
                == 0)
                break;
            const int error = errno;
            m_asideName.clear();
            if (error != EEXIST) {
                failSystem(systemReason(error));
                cancel();
                return false;
            }
        }
    }
    if (::renameat(m_folder, m_asideName.constData(), m_folder, m_name.constData()) != 0) {
        failSystem(systemReason(errno));
        cancel();
        return false;
    }
    m_asideName.clear();
    // The rename itself on disk, before the old file's blocks are freed: a
    // sync of the folder would wait for that. A failure here loses nothing
    // published.
    if (::fsync(m_folder) != 0) {}
    if (old == OldFile::Release)
        releaseOld();
    closeAside();
    return true;
}

void ListPublisher::releaseOld()
{
    if (m_oldFd < 0)
        return;
    const int fd = std::exchange(m_oldFd, -1);
    if (!m_pool) {
        ::close(fd);
        return;
    }
    std::unique_lock<std::mutex> lock(m_pool->mutex());
    // Its pages are dropped before it is closed: the number could be
    // another file's by then.
    m_pool->waitUntil(lock, [this] { return !m_unloading; });
    ++m_tasks;
    m_pool->postLocked([this, fd] {
        ::close(fd);
        WorkPool &pool = *m_pool;
        std::unique_lock<std::mutex> lock(pool.mutex());
        --m_tasks;
        pool.handedIn();
        pool.release(lock);
    });
    m_pool->release(lock);
}

void ListPublisher::waitForTasks()
{
    if (!m_pool)
        return;
    std::unique_lock<std::mutex> lock(m_pool->mutex());
    m_pool->waitUntil(lock, [this] { return m_tasks == 0; });
    m_handedError = 0; // a failure not told is the aside file's, dropped with it
    m_pool->release(lock);
}

void ListPublisher::cancel()
{
    releaseOld();
    waitForTasks();
    closeAside();
    m_pool = nullptr;
}

void ListPublisher::closeAside()
{
    // No write of the pool's is under way here: the callers waited for it.
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_asideName.isEmpty())
        ::unlinkat(m_folder, m_asideName.constData(), 0);
    if (m_folder >= 0)
        ::close(m_folder);
    m_fd = -1;
    m_folder = -1;
    m_asideName.clear();
    m_buffer.clear();
    m_pieces.clear();
    m_handed.clear();
    m_handedPieces.clear();
    m_copiedFrom = 0;
    m_takenSize = 0;
}
