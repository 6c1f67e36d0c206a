// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/names/DiskName.h"
#include "listing/read/FolderId.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <ctime>

class WorkPool;

// When a folder last changed: a reading stays true while this is unchanged.
struct FolderStamp
{
    qint64 modified = 0; // ns
    qint64 changed = 0; // ns
    friend bool operator==(const FolderStamp &a, const FolderStamp &b)
    {
        return a.modified == b.modified && a.changed == b.changed;
    }
};

// The bytes a walk writes for a folder's files, made as one piece from its
// reading (FileEntries), and the lines of each file beside the list for
// them: taken by the walk, which writes each once.
struct FolderEntries
{
    static constexpr int mostSides = 2; // a playlist and an index
    QByteArray entries;
    std::array<QByteArray, mostSides> sideLines;
    // With each entry's end and name after them (for details): how many
    // entries, and where they end, known without reading the bytes.
    qsizetype tracks = 0;
    qsizetype entriesBytes = 0;
};

// A sub-folder of a reading: its name, as the folder holds it and as text,
// and its identity.
struct SubFolder
{
    DiskName name;
    FolderId id;
};

// One reading of a folder on disk: its visible sub-folders and files, links
// followed, names beginning with "." left out (hidden on this platform).
struct FolderContents
{
    FolderId id;
    FolderStamp stamp;
    // Read long enough after the folder's last change that a change made
    // later is sure to move its times: file system clocks tick coarsely
    // (two seconds on FAT), so a change in the same tick leaves them as they were.
    bool settled = false;
    qint64 readAt = 0; // when it was read, ns on the monotonic clock
    // Natural order of the text; names whose text is alike (two bytes that
    // do not decode both show as U+FFFD) follow the order of their bytes.
    QVector<SubFolder> folders;
    QVector<DiskName> files; // same order
    // Entries whose kind could not be learned (a link into a folder that
    // cannot be searched), with the system's error: neither listed nor
    // left out in silence. A link to nothing is no entry at all.
    struct Unread
    {
        QByteArray name;
        int error = 0;
    };
    QVector<Unread> unread;
    // The bytes of its file entries, made from this reading where a walk
    // asks for them (FileEntries), by the read-ahead's threads or the
    // walk's own: not the reading's own, they go where it goes and are
    // freed with it. Not made of a folder whose entries are too many to
    // make one piece of.
    enum class Entries : quint8 { NotMade, Made, TooMany };
    Entries fileEntriesMade = Entries::NotMade;
    FolderEntries fileEntries;
};

namespace FolderReader {

// Opens a folder for reading; a path longer than the system's limit is
// opened one level at a time. -1 with errno set on failure.
int openFolder(const QByteArray &nativePath);

// Reads the open folder fd (which stays open). False with the system's
// words in reason when it cannot be read. A folder of many names has them
// decoded and sorted in pool, where given (never by a task of the pool).
bool readOpen(int fd, FolderContents &contents, QString *reason, WorkPool *pool = nullptr);

// Opens and reads the folder at path.
bool read(const QByteArray &nativePath, FolderContents &contents, QString *reason);

// The identity and stamp of an open folder.
bool identify(int fd, FolderId *id, FolderStamp *stamp);
// The same for the folder name (ended by a NUL, as the end of a path is)
// in the open folder dirFd, links followed, without opening it. False
// when it is no folder.
bool identifyAt(int dirFd, const char *name, FolderId *id, FolderStamp *stamp);

// A time stamp of the system (a file's change time, a clock's reading) in
// nanoseconds, the unit the walk and the details' cache compare them in.
qint64 nanoseconds(const struct timespec &time);

// "/music/" and "/music" name the same folder; the root stays "/". A
// relative path is taken from the working folder.
QString normalized(const QString &path);
// The same for the bytes of a path. Empty when a relative path meets a
// working folder that no longer exists.
QByteArray normalized(const QByteArray &path);
// path without the slashes after its last name ("/" stays): a view, no copy.
QByteArrayView withoutTrailingSlashes(QByteArrayView path);

// Where the last "/" of path is, or -1: a walk asks at every move.
qsizetype lastSlash(QByteArrayView path);

// Full path of a child: no doubled "/" at the root.
QString childPath(const QString &folder, const QString &name);
QByteArray childPath(const QByteArray &folder, const QByteArray &name);

// The working folder as the bytes the system gives; empty with errno set
// when it no longer exists.
QByteArray workingFolder();

QString systemReason(int error);

// The monotonic clock, in ns.
qint64 monotonicNow();

} // namespace FolderReader
