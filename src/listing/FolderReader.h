#pragma once

#include "ListViews.h"

#include <QString>
#include <QStringList>
#include <QVector>

// One reading of a folder on disk: its visible sub-folders and files, links
// followed, names beginning with "." left out (hidden on this platform).
struct FolderContents {
    FolderId id;
    QStringList folders;          // natural order
    QVector<FolderId> folderIds;  // parallel to folders
    QStringList files;            // natural order
};

namespace FolderReader {

// False when the folder cannot be opened or read; reason gives the system's words.
bool read(const QString &path, FolderContents &contents, QString *reason);

// "/music/" and "/music" name the same folder; the root stays "/".
QString normalized(const QString &path);

// Full path of a child: no doubled "/" at the root.
QString childPath(const QString &folder, const QString &name);

} // namespace FolderReader
