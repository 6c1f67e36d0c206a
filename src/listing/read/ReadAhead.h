// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/read/FolderReader.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class ReadingWork;
class WorkPool;

// Reads, in the run's work pool, the folders that a depth-first walk will
// enter next, while the walk goes on: at most `window` readings ahead of it,
// the folders taken from one stack, so that they come near the walk's own
// order (each folder's sub-folders before its next sibling), and the walk
// takes them one by one as it enters each folder, in its own order.
//
// The walk opens every folder itself, as it would without this. A reading
// made ahead is handed to it only when it is of that very folder (the same
// identity) and still true: made long enough after the folder's last change
// (FolderContents::settled) and the folder's change times unchanged since.
// Otherwise the folder is read there and then. So the walk sees exactly what
// reading each folder as it enters it would show, whatever the threads did.
class ReadAhead final
{
public:
    using Node = quint64; // a folder known to the read-ahead; 0 for none

    // Readings made ahead and not yet taken, at most.
    static constexpr int window = 256;

    // Reads ahead in pool below the folder open as fd (which stays the
    // caller's), whose reading is contents. With work, each reading made
    // ahead has it done there.
    ReadAhead(WorkPool &pool, int fd, const FolderContents &contents,
              std::shared_ptr<const ReadingWork> work = {});
    // Stops (see stop()), then frees what is left.
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    Node root() const { return m_rootNode; }

    // Reads the sub-folder name of the folder parent, which the walk has
    // just opened as fd (it stays the caller's): the reading made ahead where
    // it is still true, else a reading made now. *child is the sub-folder's
    // node (0 where nothing is read ahead below it). False, with the
    // system's words in reason, when the folder cannot be read.
    bool read(Node parent, QByteArrayView name, int fd, FolderContents &contents,
              QString *reason, Node *child);

    // The reading made ahead of the sub-folder name of parent, taken
    // without the walk opening the folder: only where it is made, true
    // (identity and stamp those id and stamp, which the walk has just
    // learned by the folder's name) and holds no sub-folder, which would
    // need the folder open. False, and nothing changes, otherwise: the walk
    // then opens the folder and calls read().
    bool takeLeaf(Node parent, QByteArrayView name, const FolderId &id, const FolderStamp &stamp,
                  FolderContents &contents);

    // Readings the walk has let go of: freed in the pool, on the threads
    // that made most of them, not on the walk's.
    void discard(std::vector<FolderContents> &&readings);

    // Nothing more is read ahead: waits until none of the read-ahead's
    // tasks is queued or running. The walk is over.
    void stop();

    // How many readings made ahead the walk has taken.
    int readingsUsed() const;
    // Waits until the pool has read as far ahead as it may for now (for
    // tests that change a tree the threads have read).
    void waitUntilAhead();

private:
    struct Handle;
    struct Folder;
    using FolderPtr = std::shared_ptr<Folder>;
    struct Job;

    // A task of the pool: reads folders from the top of the stack, a few
    // at a time, while work and room are left.
    void readSome();
    // Takes the next folders to read off the stack, under the lock.
    std::vector<Job> takeJobs();
    size_t batchSize() const;
    // The sub-folder of parent to be read next; null when none is left.
    static FolderPtr nextChild(Folder &parent);
    static bool isAbove(const Folder &parent, const FolderId &identity);
    // The folders below parent, made from its reading without the lock.
    static std::vector<FolderPtr> makeChildren(Folder &parent, const FolderContents &contents);
    // Opens and reads the folder of job, without the lock.
    void readJob(Job &job) const;
    // Hands the reading of job to the walk, under the lock; true where the
    // walk waits for it.
    bool handIn(Job &job);
    // Posts tasks while there is work and room ahead, under the lock.
    void feed();
    // The sub-folders of folder, just read, are to be read ahead.
    void becomeParent(const FolderPtr &folder, std::shared_ptr<Handle> handle,
                      std::vector<FolderPtr> &&children);
    static bool readFirst(const Folder &a, const Folder &b);
    // The walk enters folder: it gets a node, for the walk to name it by.
    void enter(Folder &folder);
    // The sub-folder name of parent, and its index there.
    static FolderPtr childOf(Folder &parent, QByteArrayView name, qsizetype *index);
    // The same for the folder the walk names parent, and that folder.
    FolderPtr childOf(Node parent, QByteArrayView name, Folder **above, qsizetype *index);
    // Readings of parent's sub-folders before index were passed by the
    // walk: they go, with all below them.
    void passBefore(Folder &parent, qsizetype index);
    void drop(Folder &folder);
    static bool isLeaf(const Folder &folder);
    // A reading made ahead goes to the walk, under the lock.
    void handOver(Folder &folder, FolderContents &contents);
    // Readings taken at one taking of the lock with the one the walk asked
    // for, at most: a folder of albums, or a folder of artists of a few
    // albums each, is taken a handful of lock takings at a time, not one
    // each.
    static constexpr size_t takenAtOnce = 64;
    // The readings of parent's sub-folders from from on, while they hold no
    // sub-folder: true where all are taken.
    bool takeLeaves(Folder &parent, qsizetype from);
    void takeAfter(Folder &parent, qsizetype index, Folder &folder);
    static bool allLeavesRead(const Folder &folder);
    enum class Took { None, Reading, Stale };
    // A reading taken with the one before it: the walk's, or none.
    Took takeTaken(Node parent, QByteArrayView name, bool leafOnly, bool identified,
                   const FolderId &id, const FolderStamp &stamp, FolderContents &contents,
                   Node *node);
    void pass(FolderContents &contents);
    // The walk reads folder itself, and the pool reads on below it; the
    // lock is let go of meanwhile.
    bool readHere(const FolderPtr &folder, int fd, FolderContents &contents, QString *reason,
                  Node *child, std::unique_lock<std::mutex> &lock);
    static bool stillTrue(const FolderContents &made, bool identified, const FolderId &id,
                          const FolderStamp &stamp);
    // Lets go of the lock, then frees what was let go of under it: on the
    // pool's threads only, which made most of it. Memory freed away from the
    // thread that took it waits for that thread's allocator, and the walk's
    // thread, which every entry of the list waits for, would wait most.
    void unlockFreeing(std::unique_lock<std::mutex> &lock);

    // Readings taken with the one before them, in the walk's order. The
    // walk's thread alone uses these, and the readings it passed by.
    struct Taken
    {
        Node parent = 0;
        QByteArray name;
        Node node = 0; // for a folder with sub-folders
        FolderContents contents;
    };
    std::vector<Taken> m_taken;
    size_t m_takenNext = 0;
    std::vector<FolderContents> m_passed;

    WorkPool &m_pool;
    const std::shared_ptr<const ReadingWork> m_work; // set once, used by every task
    const int m_threads; // the pool's; set once
    Node m_rootNode = 0; // set once, by the constructor
    // Everything below is guarded by the pool's mutex.
    FolderPtr m_root;
    // Parents with sub-folders still to read, the first in the walk's order
    // last (readFirst()).
    std::vector<FolderPtr> m_stack;
    QHash<Node, Folder *> m_nodes; // the folders the walk has entered and may name
    Node m_nextNode = 1;
    int m_ahead = 0; // being read, or read and not taken
    int m_tasks = 0; // posted and not ended
    bool m_paused = false; // the window was full: until half of it is free
    int m_used = 0;
    const Folder *m_awaited = nullptr; // the reading the walk waits for
    bool m_stopping = false;
    // What was let go of under the lock, freed once it is let go of, by a
    // thread of the pool (unlockFreeing(), or a task at stop()).
    struct Piles
    {
        std::vector<FolderContents> readings;
        std::vector<std::vector<FolderPtr>> folders;
        std::vector<FolderPtr> released; // folders the walk passed
        std::vector<std::shared_ptr<Handle>> handles; // open folders to close
    };
    Piles m_piles;
};
