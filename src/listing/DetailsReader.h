// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/DetailsCache.h"
#include "listing/TrackDetails.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The details of the tracks of one run: from the cache while a file is as it
// was when read, else from the file itself (and then kept).
//
// With more than one job, the tracks of a folder that the walk announces
// are looked at in the cache at once, by the walk's thread, and those not
// found there are read from their files by helper threads while the walk
// asks for them one by one, in its own order; the walk's thread helps. Only
// the walk's thread uses the cache; each track's details are those of the
// file as it was when looked at.
class DetailsReader final
{
public:
    // An empty cachePath reads every track from its file. jobs counts the
    // walk's thread: 1 reads each track when it is asked for.
    explicit DetailsReader(const QString &cachePath, int jobs = 1);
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
        QVector<QByteArray> paths;
        std::vector<Looked> results;
        std::vector<bool> done;
        std::vector<qsizetype> toRead; // the paths not found in the cache
        size_t claimed = 0; // of toRead, handed to a thread so far
        qsizetype taken = 0; // results the walk has taken
    };

    // The file's identity and, when the cache has it, its details.
    Looked lookUp(const QByteArray &nativePath);
    static void readFile(const QByteArray &nativePath, Looked &looked);
    void keep(const Looked &looked);
    void stopHelpers();

    std::unique_ptr<DetailsCache> m_cache;
    int m_filesRead = 0;
    int m_cacheHits = 0;

    std::mutex m_mutex;
    std::condition_variable m_work; // a batch with paths to claim, or stopping
    std::condition_variable m_result; // a result done
    std::shared_ptr<Batch> m_batch;
    bool m_stopping = false;
    std::vector<std::thread> m_helpers;
};
