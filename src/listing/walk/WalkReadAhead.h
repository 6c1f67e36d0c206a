// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/read/FolderReader.h"
#include "listing/read/ReadAhead.h"

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class FileEntries;
class WorkPool;

// The read-ahead of the walks through a folder list: started and stopped
// around each walk, told which folder the list shows as it moves, and
// handed the readings the list lets go of, for its threads to free. Off
// (with one job, or between walks), the list reads each folder itself.
class WalkReadAhead final
{
public:
    WalkReadAhead() = default;
    ~WalkReadAhead();
    WalkReadAhead(const WalkReadAhead &) = delete;
    WalkReadAhead &operator=(const WalkReadAhead &) = delete;

    // Reads ahead in pool (where there is one) below the folder shown, open
    // as fd (which stays the caller's, -1 for none), whose reading is
    // contents; with entries, each reading made ahead holds its file entries.
    void start(WorkPool *pool, int fd, const FolderContents &contents,
               std::shared_ptr<const FileEntries> entries);
    void stop();
    // The run's pool, during a walk.
    WorkPool *pool() const { return m_pool; }

    // Whether a move down first looks for a reading made ahead of a folder
    // without sub-folders, to show it unopened: not after a sub-folder that
    // held folders of its own (in a folder of artists), as the next one
    // most likely does too and cannot be shown unopened.
    bool looksForLeaves() const { return m_readAhead && !m_enteredHeldFolders; }
    // ReadAhead::takeLeaf() below the folder shown.
    bool takeLeaf(QByteArrayView name, const FolderId &id, const FolderStamp &stamp,
                  FolderContents &contents)
    {
        return m_readAhead && m_readAhead->takeLeaf(m_node, name, id, stamp, contents);
    }
    // Reads the sub-folder name of the folder shown, just opened as fd:
    // ReadAhead::read() where on, else read there and then (*child 0).
    bool read(QByteArrayView name, int fd, FolderContents &contents, QString *reason,
              ReadAhead::Node *child)
    {
        if (m_readAhead)
            return m_readAhead->read(m_node, name, fd, contents, reason, child);
        *child = 0;
        return FolderReader::readOpen(fd, contents, reason);
    }

    // The list has moved down into the sub-folder known as child: returns
    // the node of the folder left, for the way back.
    ReadAhead::Node enter(ReadAhead::Node child)
    {
        m_enteredHeldFolders = false;
        return std::exchange(m_node, child);
    }
    // The list is back up in the folder known as node, from a sub-folder
    // that held folders of its own, or not.
    void leave(ReadAhead::Node node, bool leftHeldFolders)
    {
        m_node = node;
        m_enteredHeldFolders = leftHeldFolders;
    }
    // The list shows a folder reached otherwise: nothing read ahead applies.
    void moveAway()
    {
        m_node = 0;
        m_enteredHeldFolders = false;
    }

    // A reading the list lets go of: kept until the file list that follows
    // has let go of its names too, then freed by the read-ahead's threads,
    // a batch at a time. Left where it is while off.
    void letGo(FolderContents &&reading)
    {
        if (m_readAhead && !(reading.files.isEmpty() && reading.folders.isEmpty()))
            keep(std::move(reading));
    }

    // Waits until the folders below have been read as far ahead as they may
    // be for now (for tests).
    void waitUntilAhead();
    // How many readings made ahead the walks have taken.
    int readingsTaken() const;

private:
    static constexpr size_t discardBatch = 256;

    void keep(FolderContents &&reading);

    std::unique_ptr<ReadAhead> m_readAhead;
    WorkPool *m_pool = nullptr;
    ReadAhead::Node m_node = 0; // the folder shown
    // Whether the sub-folder last entered from the folder shown, and left
    // since, held folders of its own.
    bool m_enteredHeldFolders = false;
    int m_takenAhead = 0; // by the walks before the one going on
    std::vector<FolderContents> m_discarded;
};
