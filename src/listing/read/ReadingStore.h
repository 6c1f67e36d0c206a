// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

struct FolderContents;
struct FolderEntries;

// Readings kept from one walk to the next by a process that knows which
// folders have changed since (a watch): a walk takes a folder's reading from
// here where it is still true, and hands every reading it makes back.
class ReadingStore
{
public:
    virtual ~ReadingStore() = default;

    // Whether most of the tree is held, so that reading ahead would be
    // wasted on folders the walk takes from here.
    virtual bool isWarm() const = 0;
    // The reading of the folder at path, held and true since: copied into
    // out. False where none is held.
    virtual bool find(const QByteArray &path, FolderContents &out) = 0;
    // A reading just made of the folder at path, open as fd (-1 where the
    // walk did not open it).
    virtual void keep(const QByteArray &path, int fd, const FolderContents &contents) = 0;
    // The file entries the walk made from the reading of path, for the
    // next walk to write as they are.
    virtual void keepEntries(const QByteArray &path, const FolderEntries &entries) = 0;
};
