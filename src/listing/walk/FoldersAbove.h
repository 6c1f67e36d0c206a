// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/read/FolderReader.h"
#include "listing/read/ReadAhead.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The folders above the one a folder list shows, when it was reached by
// moves down: each one's reading and its node to the read-ahead, for the
// way back up, which reuses the reading while the folder's identity and
// change times are what they were, so that a wide folder is not read again
// for every return. The nearest few are kept open too, with their paths.
class FoldersAbove final
{
public:
    // A folder above: its handle (-1 where not kept open) and its path
    // (empty where not kept open) besides its reading and its node.
    struct Folder
    {
        FolderContents contents;
        ReadAhead::Node node = 0;
        int fd = -1;
        QByteArray path;
    };

    FoldersAbove() = default;
    ~FoldersAbove() { clear(); }
    FoldersAbove(const FoldersAbove &) = delete;
    FoldersAbove &operator=(const FoldersAbove &) = delete;

    bool isEmpty() const { return m_folders.empty(); }
    // Whether the next folder left would be kept open.
    bool hasRoom() const { return m_keptOpen < keptOpenMost; }
    // The path of the folder just above, where it is kept open; else null.
    const QByteArray *keptPath() const
    {
        return m_folders.empty() || m_folders.back().path.isEmpty() ? nullptr
                                                                    : &m_folders.back().path;
    }

    // Keeps the folder left by a move down, at path, open as fd: where
    // there is room, its handle is taken (fd is -1 after) and its path kept.
    void push(FolderContents &&contents, ReadAhead::Node node, int &fd, const QByteArray &path);
    // Takes the folder just above into out, open again for the way back up
    // to target, its path, from the folder shown (open as shownFd, or -1):
    // out.fd is its handle, out.contents its reading (the one kept where
    // still true, else made now). False, with the system's words in
    // reason, where it cannot be opened or read.
    bool reopen(int shownFd, const QByteArray &target, Folder &out, QString *reason);
    // Closes and forgets them all.
    void clear();
    // Forgets what a walk left on them: nodes and file entries.
    void forgetWalk();

private:
    // Folders kept open, at most: a deeper tree opens the rest again.
    static constexpr int keptOpenMost = 64;

    int openJustAbove(int shownFd, const QByteArray &target, FolderId *id, FolderStamp *stamp);

    std::vector<Folder> m_folders; // the top one last
    int m_keptOpen = 0;
};
