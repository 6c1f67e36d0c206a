// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/details/CacheSnapshot.h"
#include "listing/details/DetailsCache.h"
#include "listing/details/TrackEntries.h"
#include "listing/details/TrackDetails.h"
#include "listing/details/TrackFormat.h"

#include "core/WorkPool.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct MainFormState;
struct FolderAt;

// The details of the tracks of one run: from the cache while a file is as it
// was when read, else from the file itself (and then kept).
//
// The walk says which tracks it will take next (expect()), then takes their
// details one by one in that order. With a pool, its tasks look at the
// tracks expected (their identity, then the cache, then their file when it
// is not there) and make the list's bytes for them, ahead of the walk; the
// walk's thread looks at tracks itself rather than wait for those no task
// has begun. The cache is loaded into memory at the start, by tasks of the
// pool; until it is there, nothing is handed to the pool, and only the
// walk's thread uses the cache's file. Each track's details are those of
// the file as it was when looked at.
class DetailsReader final
{
public:
    // A snapshot row takes some 60 bytes and its tags' text: the rows
    // beyond these are looked up in the file, one by one, rather than held.
    static constexpr size_t defaultSnapshotRows = 400000;
    // Tracks expected ahead of the walk, at most: as many as the walk lists
    // while the snapshot of a large cache loads, and then while the tasks
    // catch up with what it listed meanwhile, found in the snapshot. Held
    // back to fewer then, the walk would wait for each folder of those at
    // the tasks' pace. Once caught up, the tasks keep up with the walk, or
    // are held up by reading files, and fewer are enough to keep them busy:
    // each holds its tags and bytes, and the tracks of a library read for
    // the first time held this many would take tens of megabytes.
    static constexpr size_t aheadTracks = 32768;
    static constexpr size_t aheadTracksLoaded = 4096;

    // A track's details, and the list's bytes for them after its name.
    struct Listed
    {
        TrackInfo info; // its tag texts at least when asked for (setListForm)
        QByteArray suffix;
    };

    // An empty cachePath reads every track from its file. Without a pool
    // (one job), the walk's thread reads each track when it is taken, and
    // looks it up in the cache's file.
    DetailsReader(const QString &cachePath, WorkPool *pool,
                  size_t snapshotRows = defaultSnapshotRows);
    // Waits until none of its tasks is queued or running.
    ~DetailsReader();
    DetailsReader(const DetailsReader &) = delete;
    DetailsReader &operator=(const DetailsReader &) = delete;

    // The list's form of the details, made with each track from now on;
    // the tag texts are kept in Listed::info only when withTags says so.
    // Called before the first track is expected.
    void setListForm(const MainFormState &state, bool withTags);

    // The tracks the walk takes next, after those expected before, in
    // order: names in a folder, as the file system holds them.
    void expect(const QByteArray &nativeFolder, const QVector<QByteArray> &nativeNames);
    // A folder's tracks expected with their entries made ahead, as one
    // piece of work: a task looks at them all, and joins each entry to
    // its track's details in one block for as long as they are found in
    // the snapshot; the walk's thread then copies that block at once
    // instead of taking the tracks one by one. Held by the reader, and
    // used again once taken.
    struct Folder;
    // The same for the tracks of a folder's entries made ahead, in holder:
    // a Folder with a pool, else nothing, and they are taken one by one
    // with takeNext(). A Folder takes the holder, whose count of users was
    // last changed on another core.
    Folder *expect(const QByteArray &nativeFolder, QByteArray &&holder,
                   const TrackEntries &tracks);
    // The folder is next and can be taken without waiting for a task.
    bool folderReady(const Folder &folder);
    // Takes the folder, waiting for it: each piece of its entries and
    // their details, in order, goes to write, but the block of those joined
    // by a task, which goes whole to take; their totals are added to
    // totals. The folder is not to be used afterwards.
    void takeFolder(Folder &folder, TrackTotals &totals,
                    const std::function<void(QByteArrayView)> &write,
                    const std::function<void(QByteArray &&)> &take);
    // Tracks expected and not taken yet.
    quint64 tracksAhead() const { return m_tracksAhead; }
    // How many tracks may be ahead of the walk now.
    quint64 mostAhead() const;
    // The next track expected: its details, true until the next call (its
    // tags included unless setListForm() said otherwise).
    const Listed &takeNext();
    // The next track expected can be taken without waiting for a task.
    bool nextReady();
    // The tracks still expected are left: the tasks stop, so that no
    // folder they would join is looked at once its holder lets go of it.
    void abandon() { stopTasks(); }
    // Commits what was read to the cache.
    void finish();

    int filesRead() const { return m_filesRead; }
    int cacheHits() const { return m_cacheHits; }
    // The cache's first trouble, and where the cache is.
    CacheTrouble trouble() const;
    QString cachePath() const;

private:
    struct Looked
    {
        bool known = false; // the file could be looked at
        bool fromCache = false;
        bool askFile = false; // not in the snapshot: the cache's file is asked
        TrackKey key;
        Listed listed;
    };
    // A track expected alone, by its name in its folder.
    struct Track
    {
        QByteArray holder; // holds the name's bytes
        QByteArrayView name;
    };

public:
    // Where a piece of work is. Expected: only the walk's thread knows it.
    // Queued: handed to the pool, begun by no one. Begun: by a task, or by
    // the walk's thread. Done: by a task.
    enum class Stage { Expected, Queued, Begun, Done };

    // A piece of work's fields pass from thread to thread with its stage,
    // under the pool's mutex: the walk's thread writes the first ones
    // before the piece is queued; the thread that begins it writes the
    // others until it is done; the walk's thread reads them once it is.
    struct Folder
    {
        // Guarded by the pool's mutex from when the piece is queued until
        // it is taken.
        Stage stage = Stage::Expected;
        QByteArray native;
        QByteArray holder; // holds the entries and the names
        TrackEntries tracks;
        // The first joinedCount tracks' entries and details in one block,
        // and their totals; each of the others as looked at, to be settled
        // on the walk's thread.
        QByteArray joined;
        qsizetype joinedCount = 0;
        TrackTotals totals;
        std::vector<Looked> rest;
    };

private:
    // A few tracks alone, of one folder, looked at together.
    struct Batch
    {
        Stage stage = Stage::Expected; // as a Folder's
        QByteArray folder;
        std::vector<Track> tracks;
        std::vector<Looked> looked;
        size_t taken = 0; // by the walk; the walk's thread only
    };
    // One piece of work, in the order the walk takes them; its count of
    // tracks kept here for the walk's thread, which does not read the
    // piece while a task may write it.
    struct Work
    {
        Folder *folder = nullptr;
        Batch *batch = nullptr;
        qsizetype tracks = 0;
        Stage &stage() const { return folder ? folder->stage : batch->stage; }
    };

    // Looks at a track on any thread: its identity, the snapshot, else its
    // file, unless the cache's file is to be asked first.
    void lookAt(Looked &looked, const QByteArray &nativePath, const CacheSnapshot *snapshot,
                const FolderAt &folder) const;
    void lookAtFolder(Folder &folder, const CacheSnapshot *snapshot) const;
    void lookAtBatch(Batch &batch, const CacheSnapshot *snapshot) const;
    void lookAtWork(const Work &work, const CacheSnapshot *snapshot) const;
    void readFile(Looked &looked, const QByteArray &nativePath) const;
    void format(Looked &looked, QByteArrayView artist, QByteArrayView title) const;
    // What is left to do on the walk's thread: the cache's file, the counts.
    void settle(Looked &looked, const QByteArray &folder, QByteArrayView name);

    // The walk's thread: a piece of work expected, after those before.
    void add(Work work);
    Batch &freeBatch(const QByteArray &nativeFolder);
    // Hands the pieces expected to the pool, as many as may be ahead, when
    // enough of them wait or when now says so; under lock.
    void queueWork(std::unique_lock<std::mutex> &lock, bool now);
    // How many pieces from index from on are done, up to mostSeen; under
    // lock.
    void seeDone(std::unique_lock<std::mutex> &lock, size_t from);
    // Waits until the next piece of work is done, or begins it itself.
    void awaitNext();
    // Begins the first piece queued, on the walk's thread, and looks at it
    // with lock let go of; false when none is queued.
    bool lookAtQueued(std::unique_lock<std::mutex> &lock);
    bool queuedAtLeast(quint64 tracks) const;
    // The next piece is known done; the lock is taken to see it, and to
    // queue what waits, at most once per queueTracks tracks expected.
    bool nextIsDone();
    // The walk's thread has taken count tracks of the next piece; whole
    // once the piece is.
    void tookTracks(quint64 count, bool whole);
    // No task begins anything more; waits until none is queued or running.
    void stopTasks();
    // What a run made, to be freed.
    struct Pile
    {
        std::vector<std::unique_ptr<Folder>> folders;
        std::vector<std::unique_ptr<Batch>> batches;
        std::unique_ptr<CacheSnapshot> snapshot;
    };

    // A task of the pool: begins the pieces queued, one after the other,
    // for a while. Each task posted is counted until it ends.
    void runQueued();
    void postRunner();
    void post(WorkPool::Task task);
    void postLocked(WorkPool::Task task);
    WorkPool::Task counted(WorkPool::Task task);

    WorkPool *const m_pool;
    // The walk's thread only.
    std::unique_ptr<DetailsCache> m_cache;
    int m_filesRead = 0;
    int m_cacheHits = 0;
    // Set before the first track is expected, then read by every thread.
    bool m_askFile = false; // the cache's file can be asked
    std::optional<TrackFormat::SuffixBytes> m_form;
    bool m_withTags = true;

    // Shared with the pool's tasks, guarded by the pool's mutex.
    std::unique_ptr<CacheSnapshot> m_snapshot; // whole once there, then read by every thread
    bool m_loading = false; // the snapshot is being loaded
    std::deque<Work> m_queue; // queued, in order, begun by no one yet
    int m_tasks = 0; // tasks of this reader queued or running
    int m_runners = 0; // of those, the ones that run queued pieces
    const Stage *m_awaited = nullptr; // the walk waits for this piece, begun by a task
    bool m_stopping = false;

    // The walk's thread only: every piece expected and not taken, in
    // order, the first m_queuedCount of them queued or begun.
    std::deque<Work> m_expected;
    size_t m_queuedCount = 0;
    qsizetype m_queuedTracks = 0; // tracks of those
    qsizetype m_waitingTracks = 0; // tracks of the others
    // Of the pieces after the one being taken, the first m_knownDone were
    // seen done under the lock: they are taken without it.
    size_t m_knownDone = 0;
    // Tracks ever expected, and how many there will be when the lock is
    // taken again to queue those waiting and to see which pieces are done.
    quint64 m_expectedTracks = 0;
    quint64 m_lookAgainAt = 0;
    quint64 m_tracksAhead = 0;
    bool m_loaded = false; // the snapshot seen there, or none to load
    bool m_caughtUp = true; // fewer than aheadTracksLoaded ahead since the snapshot is there
    Listed m_taken;
    // Every piece of work made, and those free to be used again (their
    // room kept).
    std::vector<std::unique_ptr<Folder>> m_folders;
    std::vector<Folder *> m_freeFolders;
    std::vector<std::unique_ptr<Batch>> m_batches;
    std::vector<Batch *> m_freeBatches;
};
