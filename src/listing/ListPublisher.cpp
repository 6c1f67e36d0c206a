// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/ListPublisher.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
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

bool ListPublisher::open(const QString &path)
{
    return open(QFile::encodeName(path));
}

bool ListPublisher::write(QByteArrayView bytes)
{
    if (!isOpen() || m_error != Error::None)
        return false;
    m_synced = false;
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

// Writes the full buffers handed to it to the aside file, one at a time,
// on a thread of its own: the caller fills the next one meanwhile, and the
// system's work of taking the bytes is no longer the caller's. Each buffer
// written is sent on to the disk at once, so that the sync at the end has
// little left to wait for.
class ListPublisher::Writer final
{
public:
    explicit Writer(int fd)
        : m_fd(fd)
        , m_thread([this] { run(); })
    {}
    ~Writer()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Takes the bytes of buffer and pieces, which come back empty, their
    // room kept, once those handed before are written. The system's error
    // number where a write before failed (the bytes are then dropped), else 0.
    int hand(QByteArray &buffer, std::vector<Piece> &pieces)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_busy; });
        if (m_error == 0) {
            std::swap(m_pending, buffer);
            std::swap(m_pendingPieces, pieces);
            m_busy = true;
        }
        buffer.resize(0);
        pieces.clear();
        const int error = m_error;
        lock.unlock();
        m_changed.notify_all();
        return error;
    }

    // Waits until every buffer handed is written: the error of a write, or 0.
    int drain()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_busy; });
        return m_error;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_busy || m_stopping; });
            if (!m_busy)
                return;
            lock.unlock();
            const int error = writePending();
            lock.lock();
            m_error = m_error != 0 ? m_error : error;
            m_busy = false;
            lock.unlock();
            m_changed.notify_all();
            lock.lock();
        }
    }

    // The pending buffer to the file: 0, or the system's error number.
    int writePending()
    {
        qsizetype size = m_pending.size();
        int error = 0;
        if (m_pendingPieces.empty()) {
            error = writeAll(m_fd, m_pending);
        } else {
            size = 0;
            for (const Piece &piece : m_pendingPieces)
                size += piece.size;
            error = writeAllPieces(m_fd, m_pending, m_pendingPieces);
        }
        // The taken bytes are freed here, not on the thread that gave them.
        m_pendingPieces.clear();
        m_pending.resize(0);
        if (error != 0)
            return error;
#ifdef Q_OS_LINUX
        // Started, not waited for: the final sync finds it under way or done.
        ::sync_file_range(m_fd, m_written, size, SYNC_FILE_RANGE_WRITE);
#endif
        m_written += size;
        return 0;
    }

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_changed; // a buffer handed, written, or the end
    QByteArray m_pending;
    std::vector<Piece> m_pendingPieces;
    bool m_busy = false; // m_pending is being written
    bool m_stopping = false;
    int m_error = 0;
    off_t m_written = 0; // by this writer, from the file's start
    std::thread m_thread;
};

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

bool ListPublisher::spill()
{
    if (!m_writer)
        m_writer = std::make_unique<Writer>(m_fd);
    if (!m_pieces.empty())
        endCopiedPiece();
    const int error = m_writer->hand(m_buffer, m_pieces);
    m_copiedFrom = 0;
    m_takenSize = 0;
    return error == 0 || failSystem(systemReason(error));
}

bool ListPublisher::open(const QByteArray &nativePath)
{
    cancel();
    m_synced = false;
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
    // The rename that publishes the new file frees the old one's pages
    // there and then, milliseconds for a list of megabytes: they are let go
    // of now, by a thread of its own, while the new one is made. The old
    // file stays whole on disk, read from there until it is replaced.
    if (replaces && old.st_size >= unloadFrom) {
        m_oldReleased = std::promise<void>();
        m_oldHeld = true;
        m_unloading = std::thread([old = native, released = m_oldReleased.get_future()] {
            const int fd = ::open(old.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                return;
            if (::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {}
            released.wait();
            ::close(fd);
        });
    }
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

bool ListPublisher::isOpen() const
{
    return m_fd >= 0;
}

bool ListPublisher::flush()
{
    // What the writer was handed first, then the rest here.
    if (m_writer) {
        const int error = m_writer->drain();
        if (error != 0) {
            m_buffer.resize(0);
            return failSystem(systemReason(error));
        }
    }
    int error = 0;
    if (m_pieces.empty()) {
        error = writeAll(m_fd, m_buffer);
    } else {
        endCopiedPiece();
        error = writeAllPieces(m_fd, m_buffer, m_pieces);
        m_pieces.clear();
        m_copiedFrom = 0;
        m_takenSize = 0;
    }
    m_buffer.resize(0);
    return error == 0 || failSystem(systemReason(error));
}

bool ListPublisher::sync()
{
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
    if (!sync()) {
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
    if (m_oldHeld)
        m_oldReleased.set_value();
    m_oldHeld = false;
}

void ListPublisher::cancel()
{
    releaseOld();
    if (m_unloading.joinable())
        m_unloading.join();
    closeAside();
}

void ListPublisher::closeAside()
{
    m_writer.reset(); // done with the aside file before it is closed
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
    m_copiedFrom = 0;
    m_takenSize = 0;
}

