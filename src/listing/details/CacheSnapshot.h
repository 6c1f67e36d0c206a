// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/details/DetailsCache.h"
#include "listing/details/TrackDetails.h"

#include "core/WorkPool.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct sqlite3;

// The rows of a details cache file as they were when loaded, held in
// memory so that any thread may look tracks up without a lock and without a
// system call. Loading reads the file once, through connections of its
// own that only read; it never waits for a writer longer than a writer's
// batch.
class CacheSnapshot final
{
public:
    // Loads at most maxRows rows, on the calling thread. A file that cannot
    // be read gives an empty, complete snapshot: every track is then read
    // from its file, as with no cache.
    static CacheSnapshot load(const QString &path, size_t maxRows);

    using Post = std::function<void(WorkPool::Task)>;
    using Done = std::function<void(CacheSnapshot &&)>;
    // The same by tasks of pool, which share the ranges of a large file:
    // post queues each task (the caller counts them), and the last of them
    // to end hands the snapshot to done, the pool's lock not held. None of
    // them waits for another.
    static void loadOn(WorkPool &pool, const QString &path, size_t maxRows, Post post, Done done);

    // What a row holds, its tags in UTF-8 as views on the snapshot.
    struct Hit
    {
        qint64 durationMs = 0;
        int bitRate = 0;
        bool audioRead = false;
        QByteArrayView artist;
        QByteArrayView title;
        QByteArrayView album;
    };

    // The details kept for this state of a file, when the snapshot has them:
    // nothing is allocated, as this runs for every track of a list.
    bool find(const TrackKey &key, Hit *hit) const;
    // True when every row of the file is held: a track not found is not in
    // the file either. Else one not found may still be there.
    bool isComplete() const { return m_complete; }
    size_t size() const { return m_size; }

private:
    struct Row
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 changedNs = 0;
        qint64 size = 0;
        qint64 durationMs = 0;
        int bitRate = 0;
        bool audioRead = false;
        // Artist, title and album in UTF-8, one after the other in the part's text.
        qsizetype textAt = 0;
        quint32 artistBytes = 0;
        quint32 titleBytes = 0;
        quint32 albumBytes = 0;
    };

    class Loading;

    // The rows of one range of identities (all of them without one), as
    // many as the loading's count of rows left allows.
    struct Part
    {
        bool ranged = false;
        qint64 device = 0;
        qint64 from = 0; // inodes from here
        qint64 to = 0; // up to here, included
        std::vector<Row> rows;
        QByteArray text;
        bool complete = true;
        // Found no rows left to hold while other parts may still give back
        // rows they took and did not need: goes on from its last row.
        bool stopped = false;

        // partBytes: the part of the file its rows are thought to take.
        void load(sqlite3 *db, Loading &loading, qint64 partBytes);
    };

    // Each part's rows by device, then inode, after the rows of the one
    // before; their tags in its text.
    std::vector<Part> m_parts;
    size_t m_size = 0;
    bool m_complete = true;
};
