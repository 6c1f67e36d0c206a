/*
 * Appends bytes to a file, tests for it and removes it through plain system calls, with failures
 * returned as a Result holding the system's words. The QString overloads only encode the path and
 * pass it on to the byte versions, which do the work.
 */
#include "core/PieceFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PieceFile {

namespace {

Result failure(int error)
{
    return Result {false, QString::fromLocal8Bit(std::strerror(error))};
}

} // namespace

Result appendPiece(const QString &path, const QByteArray &bytes)
{
    return appendPiece(QFile::encodeName(path), bytes);
}

Result appendPiece(const QByteArray &native, const QByteArray &bytes)
{
    int fd;
    do {
        // An empty piece still creates the file. The umask narrows the 0666.
        fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failure(errno);

    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    // One write may take only part: of 10 bytes with 4 written, the next turn starts at byte 4
    // with 6 left. After an error, the bytes already written stay in the file.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // Kept first, since close may change errno.
            const int error = errno;
            ::close(fd);
            return failure(error);
        }
        data += written;
        left -= written;
    }
    // A close can be the first to report a failed write (network file systems).
    if (::close(fd) != 0 && errno != EINTR)
        return failure(errno);
    return {};
}

bool exists(const QString &path)
{
    return exists(QFile::encodeName(path));
}

bool exists(const QByteArray &native)
{
    struct stat info;
    // stat follows links, so a dangling link counts as missing, as does a path that cannot be
    // examined.
    return ::stat(native.constData(), &info) == 0 && !S_ISDIR(info.st_mode);
}

Result remove(const QString &path)
{
    return remove(QFile::encodeName(path));
}

Result remove(const QByteArray &native)
{
    // A link is removed itself, not its target; a missing file is a failure.
    if (::unlink(native.constData()) != 0)
        return failure(errno);
    return {};
}

} // namespace PieceFile
