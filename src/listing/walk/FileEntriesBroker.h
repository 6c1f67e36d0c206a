// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/read/FolderReader.h"

#include <QByteArray>

#include <memory>

class FileEntries;

// Hands a walk the file entries of the folders it shows, made by the
// FileEntries given for the walk: those made ahead with a folder's reading,
// or made from the reading there and then.
class FileEntriesBroker final
{
public:
    void setEntries(std::shared_ptr<const FileEntries> entries) { m_entries = std::move(entries); }
    void reset() { m_entries.reset(); }

    // Takes the file entries of contents, the folder relPath below the one
    // the walk started from, into out. False without entries, or where the
    // folder has too many files for one piece.
    bool take(FolderContents &contents, const QByteArray &relPath, FolderEntries &out) const;
    // Lets go of the file entries made from contents, if any: written, or
    // made for a walk that ended.
    static void forget(FolderContents &contents)
    {
        contents.fileEntriesMade = FolderContents::Entries::NotMade;
        contents.fileEntries = FolderEntries();
    }

private:
    std::shared_ptr<const FileEntries> m_entries;
};
