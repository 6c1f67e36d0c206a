// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/FolderReader.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class FileEntries;

// Reads, in a small pool of threads, the folders that a depth-first walk
// will enter next, while the walk goes on: readings are made in the walk's
// own order (each folder before its sub-folders, sub-folders in the order of
// their reading), at most `window` ahead of it, and the walk takes them one
// by one as it enters each folder.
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

    // The jobs used when none are asked for: the cores this process may
    // run on, at most 8.
    static int defaultJobs();

    // Reads ahead with threads threads below the folder open as fd (which
    // stays the caller's), whose reading is contents. With entries, each
    // reading made ahead holds its folder's file entries, made there.
    ReadAhead(int threads, int fd, const FolderContents &contents,
              std::shared_ptr<const FileEntries> entries = {});
    // Waits for the threads to end (see stop()), then frees what is left.
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    Node root() const { return m_rootId; }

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

    // Readings of sibling folders without sub-folders, taken together with
    // the one before them at most: a folder of albums is taken a handful of
    // lock takings at a time, not one each.
    static constexpr int leavesAtOnce = 32;

    // Readings the walk has let go of, freed by the threads: their names
    // were made there, and freeing them costs the thread that frees them.
    void discard(std::vector<FolderContents> &&readings);

    // Lets the threads go once they have freed the readings discarded, and
    // returns at once: the walk is over, and nothing is read ahead for it
    // any longer. The destructor waits for them.
    void stop();

    // How many readings made ahead the walk has taken.
    int readingsUsed() const;
    // Waits until the threads have read as far ahead as they may for now
    // (for tests that change a tree the threads have read).
    void waitUntilAhead();

private:
    struct Handle;
    struct Pending;
    struct Folder;
    struct WalkOrder
    {
        bool operator()(const Folder *a, const Folder *b) const;
    };

    struct Job;
    // Folders read by one thread before it takes the lock again, at most.
    static constexpr int jobsAtOnce = 8;

    void work();
    // Takes the next folders to read, under the lock, and names the folders
    // whose next part of sub-folders is to be made known.
    void takeJobs(std::vector<Job> &jobs, std::vector<Folder *> &toMakeKnown);
    // Opens and reads the folder of job, without the lock.
    void readJob(Job &job) const;
    // Hands the readings of jobs from..to to the walk, and lets go of the lock.
    void handIn(std::vector<Job> &jobs, size_t from, size_t to, std::unique_lock<std::mutex> &lock);
    // The folder's path below the root, as its bytes ("Jazz/Live/"). The
    // folders above one being read stay as they are: no lock is needed.
    static QByteArray relativePath(const Folder *folder);
    // Sub-folders of folder to read ahead are made without the lock, a part
    // of at most this many at a time: a folder of ten thousand costs the
    // walk's thread milliseconds otherwise, before anything is read. A
    // link back to a folder above is left out. They are known to the rest
    // once added, under the lock.
    static constexpr int childrenAtOnce = 2 * window;
    // The first part of the sub-folders of a reading of folder, and in
    // *rest those left, if any.
    static std::vector<Folder *> firstChildren(const Folder *folder, const FolderContents &contents,
                                               std::unique_ptr<Pending> *rest);
    // The next part of pending's sub-folders of folder.
    static std::vector<Folder *> newChildren(const Folder *folder, Pending &pending);
    void addChildren(Folder *folder, std::vector<Folder *> &&children,
                     const std::shared_ptr<Handle> &handle);
    // Takes folder out of the waiting ones, under the lock; true where the
    // next part of its siblings is now to be made known (by the caller,
    // with makeKnown() or makeKnownNow()).
    bool leaveWaiting(Folder *folder);
    // The next part of parent's sub-folders made, without the lock (which
    // is not held, and taken to add them), or at once under it.
    void makeKnown(Folder *parent, std::unique_lock<std::mutex> &lock);
    void makeKnownNow(Folder *parent);
    void taken();
    // Take the lock, trying for a moment before sleeping on it: it is held
    // for short spells, and a thread put to sleep on it and woken again
    // costs both threads far more than the spell (tens of microseconds on a
    // virtual machine). The walk, whose thread every entry of the list
    // waits for, tries longer, and the pool's threads keep off the lock
    // while it does: with several of them taking it in turn, it would
    // otherwise go to sleep on it a dozen times a run.
    void lockForPool(std::unique_lock<std::mutex> &lock);
    void lockForWalk(std::unique_lock<std::mutex> &lock);
    // Lets go of the lock, then wakes the threads that work was made for
    // and closes the folders no reading needs any longer: neither is done
    // while the others wait for the lock.
    void unlockAndWake(std::unique_lock<std::mutex> &lock);
    // Adds readings (left empty) to those the threads free, under the lock.
    void addDiscarded(std::vector<FolderContents> &readings);
    void dropBefore(const Folder *folder);
    void drop(Folder *folder);
    void release(Folder *folder);
    // A reading made ahead and still true goes to the walk; the lock is let go.
    void handOver(Folder *folder, FolderContents &contents, std::unique_lock<std::mutex> &lock);
    // Takes the readings of the siblings after folder that are read, hold
    // no sub-folder and follow it with no gap, to be handed over by
    // takeLeaf() without the lock.
    void takeLeavesAfter(const Folder *folder);
    // Whether a reading made ahead of a folder without sub-folders is still
    // true: settled, of the folder with identity id, its times stamp.
    static bool leafStillTrue(const FolderContents &made, const FolderId &id,
                              const FolderStamp &stamp);
    Folder *childOf(Folder *parent, QByteArrayView name) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_workReady; // a folder to read, room in the window, or the end
    std::condition_variable m_readDone;
    std::condition_variable m_allIdle;
    int m_threadCount = 0;
    std::vector<std::thread> m_threads;
    std::set<Folder *, WalkOrder> m_waiting; // known, not read yet
    std::set<Folder *, WalkOrder> m_ready; // read, not taken yet
    QHash<Node, Folder *> m_folders;
    Node m_nextId = 1;
    Node m_rootId = 0;
    int m_ahead = 0; // being read, or read and not taken
    // The threads stop at a full window and start again once it is half
    // empty: they wake once for many readings, not once for each.
    bool m_paused = false;
    int m_idle = 0; // threads waiting for work
    int m_toWake = 0; // threads to wake once the lock is let go
    std::vector<std::shared_ptr<Handle>> m_toClose; // handles to let go of then
    std::vector<FolderContents> m_discarded; // to be freed by a thread
    static constexpr size_t discardedMost = 2048; // before a thread is woken for them
    // Folders no reading needs any longer, freed by a thread once this many.
    static constexpr size_t releasedAtOnce = 64;
    std::vector<Folder *> m_released;
    // The reading the walk waits for; set under the lock, looked at
    // without it by the threads between the readings of a batch.
    std::atomic<const Folder *> m_awaited {nullptr};
    std::atomic<bool> m_walkWaiting {false}; // for the lock
    std::atomic<int> m_used {0};
    // Readings taken by takeLeavesAfter(), in the walk's order, and those
    // of them passed by: the walk's thread alone uses both.
    struct Leaf
    {
        Node parent;
        QByteArray name;
        FolderContents contents;
    };
    // Taken from m_leafNext on; the ones before it are passed.
    std::vector<Leaf> m_leaves;
    size_t m_leafNext = 0;
    std::vector<FolderContents> m_leavesPassed;
    bool m_stopping = false;
    const std::shared_ptr<const FileEntries> m_entries;
};
