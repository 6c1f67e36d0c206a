// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

struct FolderContents;

// Work done on a reading where it is made, by the thread that made it: the
// read-ahead knows nothing of it but that it must be safe to do from several
// threads at once.
class ReadingWork
{
public:
    virtual ~ReadingWork() = default;
    // Done on contents, the reading of the folder relPath below the one the
    // walk started from, as its bytes ("Jazz/Live/").
    virtual void prepare(const QByteArray &relPath, FolderContents &contents) const = 0;
};
