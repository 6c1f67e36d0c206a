// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/walk/FileEntriesBroker.h"

#include "listing/walk/FileEntries.h"

bool FileEntriesBroker::take(FolderContents &contents, const QByteArray &relPath,
                             FolderEntries &out) const
{
    if (!m_entries)
        return false;
    if (contents.fileEntriesMade == FolderContents::Entries::NotMade)
        m_entries->prepare(relPath, contents);
    if (contents.fileEntriesMade != FolderContents::Entries::Made)
        return false;
    // Moved, not copied: the bytes were made on another thread, and only
    // the thread that writes them need touch them. Asked again, they are
    // made again.
    out = std::move(contents.fileEntries);
    forget(contents);
    return true;
}
