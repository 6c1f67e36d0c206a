// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestTree.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace TestTree {

QStringList musicTree()
{
    // A trailing slash marks an empty folder for make().
    return {u"Alpha.mp3"_s,           u"Beta.mp3"_s,    u"Jazz/Blue.mp3"_s,
            u"Jazz/Live/Night.mp3"_s, u"Pop/Hit.mp3"_s, u"Rock/"_s};
}

bool make(const QString &root, const QStringList &entries)
{
    // Each file holds its own entry as its contents, so a test can tell from the bytes which file
    // it got.
    for (const QString &entry : entries) {
        const QString path = root + u'/' + entry;
        if (entry.endsWith(u'/')) {
            if (!QDir().mkpath(path))
                return false;
        } else if (!QDir().mkpath(QFileInfo(path).path()) || !write(path, entry.toUtf8())) {
            return false;
        }
    }
    return true;
}

bool makeLibrary(const QString &root, int artists, int albums, int tracks)
{
    // The names contain characters that need escaping in links or markup (&, #, %, the apostrophe)
    // and letters beyond ASCII.
    static const QStringList people {
        u"Amélie & les Garçons"_s, u"Zoë #5"_s, u"100% Björn"_s, u"O'Brien Brothers"_s,
        u"Ørjan Sørensen"_s,       u"Chloé"_s,  u"Noël & Co"_s,  u"Dvořák Quartet"_s};
    static const QStringList words {u"Blue Moon"_s,  u"Café au lait"_s, u"Rock & Roll"_s,
                                    u"Take #2"_s,    u"50% Off"_s,      u"L'été"_s,
                                    u"Night Train"_s};
    for (int a = 0; a < artists; ++a) {
        // The number grows each time the eight names are used up: artist 0 ends in " 1", and
        // artist 8 has the same name ending in " 2", so no two share a folder.
        const QString artist
            = people.at(a % people.size()) + u' ' + QString::number(a / people.size() + 1);
        for (int b = 0; b < albums; ++b) {
            const QString album = root + u'/' + artist + u"/Album "_s + QString::number(b + 1);
            if (!QDir().mkpath(album) || !write(album + u"/cover.jpg"_s, {}))
                return false;
            const QByteArray folder = QFile::encodeName(album) + '/';
            for (int t = 0; t < tracks; ++t) {
                // The title shifts with artist, album and track: for a = 1, b = 2, t = 0 it is
                // word 3, "01 Take #2.mp3". The track number keeps titles within an album
                // distinct.
                const QString track = QString::number(t + 1).rightJustified(2, u'0') + u' '
                    + words.at((a + b + t) % words.size()) + u".mp3"_s;
                const QByteArray file = folder + track.toUtf8();
                const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd < 0)
                    return false;
                ::close(fd);
            }
        }
    }
    return true;
}

bool socket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // Must be shorter than sun_path, not merely fit: the zeroed byte after the copied path ends
    // it.
    if (fd < 0 || native.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    // bind() creates the socket's file, and fails if the path exists. Closing the descriptor
    // leaves the file behind, with nobody listening.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

bool symlink(const QString &target, const QString &linkPath)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(linkPath).constData())
        == 0;
}

QByteArray read(const QString &path)
{
    QFile file(path);
    // Missing, unreadable and empty files all give an empty result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

void removeTree(const QString &root)
{
    QProcess rm;
    // Links inside the tree are removed, not followed. The "--" keeps a root that starts with a
    // dash from being taken as an option.
    rm.start(u"rm"_s, {u"-rf"_s, u"--"_s, root});
    rm.waitForFinished(120000);
}

// One line per entry with its path, kind, permissions and link target or hash, so that two
// snapshots are equal only if the tree looks the same in all of these.
QStringList snapshot(const QString &root)
{
    QStringList out;
    // Hidden and System bring in dot files, FIFOs, sockets and broken links. Links to folders are
    // listed but not entered.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // The kind too: a FIFO or device replaced by a file must show.
        struct stat kind;
        char type = '?';
        // lstat() describes a link itself, where stat() would describe its target.
        if (::lstat(QFile::encodeName(path).constData(), &kind) == 0) {
            type = S_ISREG(kind.st_mode) ? '-'
                : S_ISDIR(kind.st_mode)  ? 'd'
                : S_ISLNK(kind.st_mode)  ? 'l'
                : S_ISFIFO(kind.st_mode) ? 'p'
                : S_ISSOCK(kind.st_mode) ? 's'
                                         : 'c';
        }
        // These are Qt's permission flags written in octal, not the chmod mode: good for comparing
        // snapshots, not for reading.
        QString line = QDir(root).relativeFilePath(path) + u' ' + QLatin1Char(type) + u' '
            + QString::number(info.permissions(), 8);
        // Asked before isFile(), which is also true for a link to a file. FIFOs, sockets and
        // devices get neither branch, so they are never opened, which could block.
        if (info.isSymLink())
            line += u" -> "_s + info.symLinkTarget();
        else if (info.isFile())
            line += u' '
                + QString::fromLatin1(
                        QCryptographicHash::hash(read(path), QCryptographicHash::Sha1).toHex());
        out.append(line);
    }
    // The iterator promises no order; sorting makes two snapshots comparable.
    out.sort();
    return out;
}

bool waitForSize(const QString &path, qint64 size, int timeoutMs)
{
    const QByteArray native = QFile::encodeName(path);
    // The folder is watched rather than the file, which may not exist yet.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // Non-blocking, so that the loop emptying the queue below ends once nothing is left to read.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return false;
    ::inotify_add_watch(fd, folder.constData(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE);
    const QDeadlineTimer deadline(timeoutMs);
    bool reached = false;
    for (;;) {
        struct stat info;
        // Checked only after the watch is in place, so growth between check and wait still raises
        // an event. Coming before the deadline, the check happens at least once even with a
        // timeout of 0.
        if (::stat(native.constData(), &info) == 0 && info.st_size >= size) {
            reached = true;
            break;
        }
        if (deadline.hasExpired())
            break;
        // Every write of the list raises an event; the cap on the wait only
        // covers events lost to a full queue.
        pollfd watch {fd, POLLIN, 0};
        ::poll(&watch, 1, int(qMin<qint64>(deadline.remainingTime(), 100)));
        // The events themselves do not matter, as the size is asked anew. They are read only
        // because poll() would otherwise return at once every time.
        alignas(inotify_event) char buffer[16384];
        while (::read(fd, buffer, sizeof buffer) > 0) {}
    }
    ::close(fd);
    return reached;
}

} // namespace TestTree
