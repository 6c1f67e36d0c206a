/*
 * Reads a folder through POSIX calls into sorted lists of sub-folders and files, with an identity
 * of device and inode for the folder and each sub-folder. read() opens the folder once and does
 * the rest through that descriptor, so a rename of the path meanwhile does not mix two folders.
 * The path helpers work on text alone and do not resolve links, "." or "..".
 */
#include "FolderReader.h"

#include "NaturalOrder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderReader {

namespace {

// Applies one permutation to names and ids, keeping them parallel: names b, a with ids 7, 9 become
// a, b with 9, 7.
QStringList ordered(const QStringList &names, const QVector<FolderId> *ids, QVector<FolderId> *sortedIds)
{
    const QVector<int> order = NaturalOrder::sortedIndices(names);
    QStringList out;
    out.reserve(names.size());
    for (const int i : order) {
        out.append(names.at(i));
        if (ids)
            sortedIds->append(ids->at(i));
    }
    return out;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// An empty path stays empty, which callers can test for. "Jazz//" under the current folder
// "/music" becomes "/music/Jazz".
QString normalized(const QString &path)
{
    QString out = path;
    while (out.size() > 1 && out.endsWith(u'/'))
        out.chop(1);
    if (!out.startsWith(u'/') && !out.isEmpty())
        out = childPath(QDir::currentPath(), out);
    return out;
}

QString childPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
}

bool read(const QString &path, FolderContents &contents, QString *reason)
{
    // Cleared first, so a failed read leaves no names of an earlier one.
    contents = FolderContents();
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (reason)
            *reason = systemReason(errno);
        return false;
    }
    struct stat self;
    if (::fstat(fd, &self) != 0) {
        // Saved because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (reason)
            *reason = systemReason(error);
        return false;
    }
    contents.id = FolderId{quint64(self.st_dev), quint64(self.st_ino)};

    // On success the stream owns fd, and closedir() closes it; only a failure here leaves it to be
    // closed by hand.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        if (reason)
            *reason = systemReason(error);
        return false;
    }

    QStringList folders;
    QVector<FolderId> ids;
    QStringList files;
    // readdir() returns null both at the end and on an error, and only errno tells them apart. It
    // is cleared again after each entry, as a failed fstatat() below would otherwise pass for a
    // read error.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        bool isFolder = false;
        bool isFile = false;
        FolderId id{quint64(self.st_dev), quint64(entry->d_ino)};
        if (entry->d_type == DT_DIR) {
            isFolder = true;
        } else if (entry->d_type == DT_REG) {
            isFile = true;
        } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat target;
            // Follows links, so a linked folder gets its target's identity. A dangling link fails
            // here and is left out.
            if (::fstatat(fd, entry->d_name, &target, 0) == 0) {
                isFolder = S_ISDIR(target.st_mode);
                isFile = S_ISREG(target.st_mode);
                id = FolderId{quint64(target.st_dev), quint64(target.st_ino)};
            }
        }
        if (isFolder) {
            folders.append(QFile::decodeName(entry->d_name));
            ids.append(id);
        } else if (isFile) {
            files.append(QFile::decodeName(entry->d_name));
        }
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        if (reason)
            *reason = systemReason(readError);
        // The names gathered so far are dropped: a partial listing is not handed out.
        return false;
    }

    contents.folders = ordered(folders, &ids, &contents.folderIds);
    contents.files = ordered(files, nullptr, nullptr);
    return true;
}

} // namespace FolderReader
