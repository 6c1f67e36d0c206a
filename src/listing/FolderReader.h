#pragma once

#include "listing/ListViews.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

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
    QStringList folders; // natural order
    QVector<QByteArray> folderBytes; // the names as on disk, parallel to folders
    QVector<FolderId> folderIds; // parallel to folders
    QStringList files; // natural order
};

namespace FolderReader {

// Opens a folder for reading; a path longer than the system's limit is
// opened one level at a time. -1 with errno set on failure.
int openFolder(const QByteArray &nativePath);

// Reads the open folder fd (which stays open). False with the system's
// words in reason when it cannot be read.
bool readOpen(int fd, FolderContents &contents, QString *reason);

// Opens and reads the folder at path.
bool read(const QString &path, FolderContents &contents, QString *reason);

// The identity and stamp of an open folder.
bool identify(int fd, FolderId *id, FolderStamp *stamp);

// "/music/" and "/music" name the same folder; the root stays "/".
QString normalized(const QString &path);

// Full path of a child: no doubled "/" at the root.
QString childPath(const QString &folder, const QString &name);

QString systemReason(int error);

} // namespace FolderReader
