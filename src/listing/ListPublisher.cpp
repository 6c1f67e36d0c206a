#include "listing/ListPublisher.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_WIN
#include <QFileInfo>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

#ifndef Q_OS_WIN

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

#endif

} // namespace

ListPublisher::ListPublisher() = default;

ListPublisher::~ListPublisher()
{
    cancel();
}

#ifndef Q_OS_WIN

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

#else

PublishTarget ListPublisher::inspect(const QByteArray &nativePath)
{
    return inspect(QFile::decodeName(nativePath));
}

PublishTarget ListPublisher::inspect(const QString &path)
{
    PublishTarget target;
    QFileInfo info(path);
    for (int links = 0; info.isSymLink() && links < 40; ++links)
        info.setFile(info.symLinkTarget());
    target.path = info.absoluteFilePath();
    target.nativePath = QFile::encodeName(target.path);
    if (!info.exists())
        target.kind = PublishTarget::Kind::Missing;
    else if (info.isDir())
        target.kind = PublishTarget::Kind::Folder;
    else if (info.isFile())
        target.kind = PublishTarget::Kind::File;
    else
        target.kind = PublishTarget::Kind::Device;
    return target;
}

#endif

bool ListPublisher::open(const QString &path)
{
    return open(QFile::encodeName(path));
}

bool ListPublisher::open(const QByteArray &nativePath)
{
    cancel();
    m_error = Error::None;
    m_errorString.clear();
    m_target = inspect(nativePath);
    if (m_target.refused()) {
        m_error = Error::Refused;
        return false;
    }
    if (m_target.kind == PublishTarget::Kind::Unreachable)
        return failSystem(m_target.reason);

#ifndef Q_OS_WIN
    const QByteArray &native = m_target.nativePath;
    struct stat old;
    const bool replaces = m_target.exists() && ::stat(native.constData(), &old) == 0;
    // A file that cannot be written (immutable, read-only, another user's)
    // is not replaced behind its owner's back, as an editor would not.
    if (replaces && ::access(native.constData(), W_OK) != 0)
        return failSystem(systemReason(errno));
#endif

    auto file = std::make_unique<QSaveFile>(m_target.path);
    // Never write into the published file itself, whatever its folder allows.
    file->setDirectWriteFallback(false);
    // The buffering is ours: one write per chunk, straight to the file.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failSystem(file->errorString());

#ifndef Q_OS_WIN
    if (replaces) {
        // The group first: it may reset the mode's special bits. Errors are
        // ignored: only root may give a file away, and the bits still hold.
        const int fd = file->handle();
        if (::fchown(fd, geteuid() == 0 ? old.st_uid : uid_t(-1), old.st_gid) != 0) {}
        if (::fchmod(fd, old.st_mode & 0777) != 0)
            return failSystem(systemReason(errno));
    }
#endif
    m_file = std::move(file);
    m_buffer.reserve(bufferSize);
    return true;
}

bool ListPublisher::write(QByteArrayView bytes)
{
    if (!m_file || m_error != Error::None)
        return false;
    m_buffer.append(bytes.data(), bytes.size());
    return m_buffer.size() < bufferSize || flush();
}

bool ListPublisher::flush()
{
    if (m_buffer.isEmpty())
        return true;
    // A full disk first shows as a short write; the next one says why.
    const char *data = m_buffer.constData();
    qint64 left = m_buffer.size();
    while (left > 0) {
        const qint64 written = m_file->write(data, left);
        if (written <= 0) {
            m_buffer.resize(0);
            return failSystem(m_file->errorString());
        }
        data += written;
        left -= written;
    }
    m_buffer.resize(0);
    return true;
}

bool ListPublisher::commit()
{
    if (!m_file || m_error != Error::None) {
        cancel();
        return false;
    }
    if (!flush()) {
        cancel();
        return false;
    }
#ifndef Q_OS_WIN
    // On disk before it is published, so that a power cut never leaves an
    // empty or short file under the name. (QSaveFile syncs too, but does
    // not tell when that fails.)
    if (::fsync(m_file->handle()) != 0 && errno != EINVAL && errno != EROFS) {
        failSystem(systemReason(errno));
        cancel();
        return false;
    }
    // Something other than a file took the name meanwhile: a rename would
    // replace it.
    struct stat now;
    const QByteArray &native = m_target.nativePath;
    if (::lstat(native.constData(), &now) == 0 && !S_ISREG(now.st_mode) && !S_ISLNK(now.st_mode)) {
        m_target.kind = kindOf(now.st_mode);
        m_error = Error::Refused;
        cancel();
        return false;
    }
#endif
    if (!m_file->commit()) {
        failSystem(m_file->errorString());
        m_file.reset();
        return false;
    }
    m_file.reset();
#ifndef Q_OS_WIN
    // The rename itself on disk; a failure here loses nothing that is
    // published already.
    const QByteArray folderPath = folderOf(m_target.nativePath);
    const int folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        if (::fsync(folder) != 0) {}
        ::close(folder);
    }
#endif
    return true;
}

void ListPublisher::cancel()
{
    if (!m_file)
        return;
    m_file->cancelWriting();
    // The destructor drops the aside file: unnamed, it never had a name.
    m_file.reset();
    m_buffer.clear();
}

bool ListPublisher::failSystem(const QString &reason)
{
    if (m_error == Error::None)
        m_error = Error::System;
    m_errorString = reason;
    return false;
}
