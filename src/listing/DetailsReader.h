// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/CacheSnapshot.h"
#include "listing/DetailsCache.h"
#include "listing/TrackDetails.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The details of the tracks of one run: from the cache while a file is as it
// was when read, else from the file itself (and then kept).
//
// With more than one job, the cache is loaded into memory at the start, by
// a thread of its own, and the tracks of a folder that the walk announces
// are looked at (their identity, then the snapshot, then their file when it
// is not there) by helper threads while the walk asks for them one by one,
// in its own order; the walk's thread helps rather than wait. Only the
// walk's thread writes to the cache. Each track's details are those of the
// file as it was when looked at.
class DetailsReader final
{
public:
    // A snapshot row takes some 60 bytes and its tags' text: the rows
    // beyond these are looked up in the file, one by one, rather than held.
    static constexpr size_t defaultSnapshotRows = 400000;

    // An empty cachePath reads every track from its file. jobs counts the
    // walk's thread: 1 reads each track when it is asked for, and looks it
    // up in the file.
    explicit DetailsReader(const QString &cachePath, int jobs = 1,
                           size_t snapshotRows = defaultSnapshotRows);
    ~DetailsReader();
    DetailsReader(const DetailsReader &) = delete;
    DetailsReader &operator=(const DetailsReader &) = delete;

    // The tracks the walk will ask for next, in its order.
    void expect(const QVector<QByteArray> &nativePaths);
    // The track at a path as the file system holds it.
    TrackInfo details(const QByteArray &nativePath);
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
        TrackKey key;
        TrackInfo info;
    };
    struct Batch
    {
        explicit Batch(const QVector<QByteArray> &nativePaths);
        const QVector<QByteArray> paths;
        std::vector<Looked> results; // each written by the thread that claimed it
        std::vector<std::atomic<bool>> done;
        std::vector<size_t> toRead; // the paths not in the cache, set before the helpers see it
        std::atomic<size_t> claimed {0}; // of toRead, the next to claim
        qsizetype taken = 0; // results the walk has taken (the walk's thread only)
    };

    // The file's identity and, when the cache has it, its details (the
    // walk's thread only).
    Looked lookUp(const QByteArray &nativePath);
    // Claims the next track of the batch to read, and reads it from its
    // file; false when none is left.
    bool readOne(Batch &batch);
    void helperLoop();
    // Waits until the batch's result at index is done.
    void waitFor(Batch &batch, size_t index);
    void keep(const Looked &looked);
    void stopHelpers();

    std::unique_ptr<DetailsCache> m_cache;
    int m_filesRead = 0;
    int m_cacheHits = 0;

    std::shared_future<CacheSnapshot> m_snapshot; // with helpers and a cache
    bool m_snapshotReady = false;
    std::shared_ptr<Batch> m_current; // the walk's batch (the walk's thread only)

    std::mutex m_mutex;
    std::condition_variable m_work; // a new batch, or stopping
    std::condition_variable m_result; // a result done while the walk waits
    std::shared_ptr<Batch> m_batch; // the batch for the helpers
    quint64 m_generation = 0; // batches published so far
    int m_sleeping = 0; // helpers waiting for a batch
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_walkWaiting {false};
    std::vector<std::thread> m_helpers;
};
