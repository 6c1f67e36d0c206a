// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/walk/FoldersAbove.h"

#include "listing/walk/FileEntriesBroker.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

void FoldersAbove::push(FolderContents &&contents, ReadAhead::Node node, int &fd,
                        const QByteArray &path)
{
    // The folder left stays open for the way back up, as far as a few
    // levels go: a walk comes back to every folder once per sub-folder.
    // Its path too, as far: a path is as long as its depth, and one kept
    // for every level of a deep tree would take room that grows with the
    // square of the depth.
    const bool kept = hasRoom();
    Folder &folder = m_folders.emplace_back();
    folder.contents = std::move(contents);
    folder.node = node;
    if (kept) {
        folder.fd = std::exchange(fd, -1);
        folder.path = path;
        ++m_keptOpen;
    }
}

int FoldersAbove::openJustAbove(int shownFd, const QByteArray &target, FolderId *id,
                                FolderStamp *stamp)
{
    Folder &above = m_folders.back();
    // The folder walked down from, kept open; else ".." is the parent on
    // disk, and through a link the folder above may be another.
    int fd = std::exchange(above.fd, -1);
    if (fd >= 0)
        --m_keptOpen;
    else
        fd = ::openat(shownFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && (!FolderReader::identify(fd, id, stamp) || !(*id == above.contents.id))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        fd = FolderReader::openFolder(target);
        if (fd >= 0 && !FolderReader::identify(fd, id, stamp)) {
            ::close(fd);
            fd = -1;
        }
    }
    return fd;
}

bool FoldersAbove::reopen(int shownFd, const QByteArray &target, Folder &out, QString *reason)
{
    Folder &above = m_folders.back();
    const bool kept = above.fd >= 0;
    FolderId id;
    FolderStamp stamp;
    const int fd = openJustAbove(shownFd, target, &id, &stamp);
    if (fd < 0) {
        if (reason)
            *reason = FolderReader::systemReason(errno);
        return false;
    }
    const FolderContents &known = above.contents;
    if (known.settled && id == known.id && stamp == known.stamp) {
        out.contents = std::move(above.contents);
    } else if ((kept && ::lseek(fd, 0, SEEK_SET) != 0)
               || !FolderReader::readOpen(fd, out.contents, reason)) {
        ::close(fd);
        return false;
    }
    out.fd = fd;
    out.node = above.node;
    m_folders.pop_back();
    return true;
}

void FoldersAbove::clear()
{
    for (const Folder &folder : m_folders) {
        if (folder.fd >= 0)
            ::close(folder.fd);
    }
    m_folders.clear();
    m_keptOpen = 0;
}

void FoldersAbove::forgetWalk()
{
    for (Folder &folder : m_folders) {
        folder.node = 0;
        FileEntriesBroker::forget(folder.contents);
    }
}
