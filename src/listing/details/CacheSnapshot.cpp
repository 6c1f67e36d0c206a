// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/details/CacheSnapshot.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <tuple>

namespace {

// A writer's batch holds the file for milliseconds; a snapshot waits no
// longer than that for it, and is left empty rather than hold the run up.
constexpr int busyMs = 500;

// A file this large is read by several tasks at once, as many as the pool
// has threads up to mostTasks, each a range of identities at a time, when
// its rows are all of one device (the usual case). Inodes are not spread
// evenly over their range: each task takes the next of the ranges as it is
// done with one, so that none is left with most of the rows. A rerun over
// 100,000 tracks waits some 10 ms less for the snapshot with 4 tasks than
// with one, and 3 ms less again with 8.
constexpr qint64 parallelBytes = 1024 * 1024;
constexpr int mostTasks = 8;
constexpr int ranges = 4 * mostTasks;
// The rows a part takes from those left to hold at a time.
constexpr size_t rowsBatch = 256;

sqlite3 *openReading(const QString &path)
{
    // The cache opened the file first; what took its place since is looked
    // at again, so that a FIFO there cannot hold a task of the pool.
    if (!DetailsCache::mayOpen(path))
        return nullptr;
    sqlite3 *db = nullptr;
    const QByteArray native = QFile::encodeName(path);
    if (sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, busyMs);
    // Read once, from start to end: the pages need not stay.
    sqlite3_exec(db, "PRAGMA cache_size = -256", nullptr, nullptr, nullptr);
    return db;
}

// The first or the last identity of the file; false when there is none.
bool edge(sqlite3 *db, bool last, qint64 *device, qint64 *inode)
{
    sqlite3_stmt *statement = nullptr;
    const char *const sql = last
        ? "SELECT device, inode FROM tracks_v2 ORDER BY device DESC, inode DESC LIMIT 1"
        : "SELECT device, inode FROM tracks_v2 ORDER BY device, inode LIMIT 1";
    bool found = false;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW) {
        *device = sqlite3_column_int64(statement, 0);
        *inode = sqlite3_column_int64(statement, 1);
        found = true;
    }
    sqlite3_finalize(statement);
    return found;
}

} // namespace

// One loading of a snapshot, its ranges shared by the threads that load
// them when lock is given (the pool's mutex), else all on one thread.
class CacheSnapshot::Loading final
{
public:
    Loading(const QString &path, size_t maxRows, std::mutex *lock)
        : m_path(path)
        , m_fileBytes(QFileInfo(path).size())
        , m_lock(lock)
        , m_rowsLeft(maxRows)
    {
    }
    ~Loading() { sqlite3_close(m_db); }
    Loading(const Loading &) = delete;
    Loading &operator=(const Loading &) = delete;

    const QString &path() const { return m_path; }
    // The first connection, or none when the file cannot be read.
    sqlite3 *open() { return m_db = openReading(m_path); }
    bool cutIntoRanges();
    void loadWhole()
    {
        m_parts.resize(1);
        m_parts[0].load(m_db, *this, m_fileBytes);
    }
    // Loads the ranges that no thread has taken yet, on db, until none is left.
    void loadRanges(sqlite3 *db);
    // Once every range is loaded, on one thread.
    CacheSnapshot end();

    // Up to most of the rows left to hold, fewer when fewer are left.
    size_t take(size_t most)
    {
        return guarded([&] {
            const size_t taken = std::min(m_rowsLeft, most);
            m_rowsLeft -= taken;
            return taken;
        });
    }
    void giveBack(size_t rows)
    {
        guarded([&] { m_rowsLeft += rows; });
    }
    size_t rowsLeft()
    {
        return guarded([&] { return m_rowsLeft; });
    }

    // A task that loaded ranges is done: the last one hands the snapshot on.
    void rangesDone()
    {
        if (guarded([&] { return --m_running == 0; }))
            m_done(end());
    }
    void share(int tasks, Done done)
    {
        m_running = tasks;
        m_done = std::move(done);
    }

private:
    template<typename Step>
    auto guarded(Step step) -> decltype(step())
    {
        if (!m_lock)
            return step();
        const std::lock_guard<std::mutex> lock(*m_lock);
        return step();
    }

    const QString m_path;
    const qint64 m_fileBytes;
    std::mutex *const m_lock;
    // The first connection: the first task's, then the last's to end.
    sqlite3 *m_db = nullptr;
    // Cut before they are shared; each range then written by the thread
    // that took it, and read by the last to end.
    std::vector<Part> m_parts;
    size_t m_next = 0; // the next range to take; guarded by m_lock
    size_t m_rowsLeft; // guarded by m_lock
    int m_running = 0; // tasks loading ranges; guarded by m_lock
    Done m_done; // set before the tasks share the loading
};

bool CacheSnapshot::Loading::cutIntoRanges()
{
    qint64 firstDevice = 0;
    qint64 firstInode = 0;
    qint64 lastDevice = 0;
    qint64 lastInode = 0;
    if (m_fileBytes < parallelBytes || !edge(m_db, false, &firstDevice, &firstInode)
        || !edge(m_db, true, &lastDevice, &lastInode) || firstDevice != lastDevice
        || firstInode < 0 || lastInode - firstInode <= ranges)
        return false;
    // Equal ranges of inodes, taken in turn by threads with a connection
    // each; together they hold no more rows than one alone would.
    m_parts.resize(ranges);
    const qint64 step = (lastInode - firstInode) / ranges;
    for (int i = 0; i < ranges; ++i) {
        Part &part = m_parts[size_t(i)];
        part.ranged = true;
        part.device = firstDevice;
        part.from = firstInode + i * step + (i > 0 ? 1 : 0);
        part.to = i + 1 == ranges ? lastInode : firstInode + (i + 1) * step;
    }
    return true;
}

void CacheSnapshot::Loading::loadRanges(sqlite3 *db)
{
    const qint64 partBytes = m_fileBytes / qint64(m_parts.size());
    for (size_t i = guarded([&] { return m_next++; }); i < m_parts.size();
         i = guarded([&] { return m_next++; }))
        m_parts[i].load(db, *this, partBytes);
}

CacheSnapshot CacheSnapshot::Loading::end()
{
    CacheSnapshot snapshot;
    if (!m_db)
        return snapshot;
    // The ranges take rows a batch at a time and give back what they did
    // not need when done, so that one can find none left while another
    // still holds rows it gives back later. Those that stopped go on from
    // their last row, one after the other now: the snapshot holds all the
    // rows the limit allows.
    for (Part &part : m_parts) {
        if (!part.ranged || !part.stopped)
            continue;
        part.stopped = false;
        if (!part.rows.empty())
            part.from = qint64(part.rows.back().inode) + 1;
        part.load(m_db, *this, 0);
    }
    sqlite3_close(m_db);
    m_db = nullptr;

    // Identities are unsigned; the file orders their bits as signed, which
    // is the same order unless one has its top bit set (then in one part).
    const auto byIdentity = [](const Row &a, const Row &b) {
        return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
    };
    for (Part &part : m_parts) {
        part.complete = part.complete && !part.stopped;
        if (!std::is_sorted(part.rows.begin(), part.rows.end(), byIdentity))
            std::sort(part.rows.begin(), part.rows.end(), byIdentity);
        snapshot.m_complete = snapshot.m_complete && part.complete;
        snapshot.m_size += part.rows.size();
    }
    snapshot.m_parts = std::move(m_parts);
    return snapshot;
}

void CacheSnapshot::Part::load(sqlite3 *db, Loading &loading, qint64 partBytes)
{
    // A row takes some 80 bytes of the file, its tags part of that: room is
    // made at once from its size rather than by counting the rows first,
    // which reads the file twice.
    rows.reserve(std::min(loading.rowsLeft(), size_t(partBytes / 48)));
    text.reserve(partBytes / 2);
    size_t allowed = 0;
    const QByteArray sql = QByteArray(DetailsCache::allRowsSql)
        + (ranged ? " WHERE device = ?1 AND inode >= ?2 AND inode <= ?3 ORDER BY device, inode"
                  : "");
    sqlite3_stmt *all = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &all, nullptr) == SQLITE_OK) {
        if (ranged) {
            sqlite3_bind_int64(all, 1, device);
            sqlite3_bind_int64(all, 2, from);
            sqlite3_bind_int64(all, 3, to);
        }
        int code = SQLITE_ROW;
        while ((code = sqlite3_step(all)) == SQLITE_ROW) {
            if (allowed == 0 && (allowed = loading.take(rowsBatch)) == 0) {
                stopped = true;
                break;
            }
            const auto column = [all](int index) {
                return QByteArrayView(
                    reinterpret_cast<const char *>(sqlite3_column_text(all, index)),
                    sqlite3_column_bytes(all, index));
            };
            const QByteArrayView artist = column(7);
            const QByteArrayView title = column(8);
            const QByteArrayView album = column(9);
            // Each column asked for once: this runs for every row.
            const qint64 audio = sqlite3_column_int64(all, 4);
            const qint64 durationMs = sqlite3_column_int64(all, 5);
            const qint64 bitRate = sqlite3_column_int64(all, 6);
            // A row no reading could have made is left out: a miss, the
            // track read from its file.
            if (!DetailsCache::isSound(durationMs, bitRate, audio, artist, title, album))
                continue;
            --allowed;
            Row row;
            row.device = quint64(sqlite3_column_int64(all, 0));
            row.inode = quint64(sqlite3_column_int64(all, 1));
            row.changedNs = sqlite3_column_int64(all, 2);
            row.size = sqlite3_column_int64(all, 3);
            row.audioRead = audio != 0;
            row.durationMs = durationMs;
            row.bitRate = int(bitRate);
            row.textAt = text.size();
            row.artistBytes = quint32(artist.size());
            row.titleBytes = quint32(title.size());
            row.albumBytes = quint32(album.size());
            text.append(artist).append(title).append(album);
            rows.push_back(row);
        }
        // A file damaged or held too long part way: what was read stays
        // true, what was not is looked up in the file, track by track.
        if (code != SQLITE_ROW && code != SQLITE_DONE)
            complete = false;
    } else if (sqlite3_errcode(db) != SQLITE_ERROR) {
        // SQLITE_ERROR: no table yet, nothing kept. Anything else (busy,
        // damaged) leaves the file to be looked up track by track.
        complete = false;
    }
    sqlite3_finalize(all);
    loading.giveBack(allowed);
}

CacheSnapshot CacheSnapshot::load(const QString &path, size_t maxRows)
{
    Loading loading(path, maxRows, nullptr);
    if (sqlite3 *const db = loading.open()) {
        if (loading.cutIntoRanges())
            loading.loadRanges(db);
        else
            loading.loadWhole();
    }
    return loading.end();
}

void CacheSnapshot::loadOn(WorkPool &pool, const QString &path, size_t maxRows, Post post,
                           Done done)
{
    auto loading = std::make_shared<Loading>(path, maxRows, &pool.mutex());
    post([loading, post, done = std::move(done), &pool]() mutable {
        sqlite3 *const first = loading->open();
        if (!first || !loading->cutIntoRanges()) {
            if (first)
                loading->loadWhole();
            done(loading->end());
            return;
        }
        // Half the pool at most: the folders read ahead share it, and the
        // walk, which lists meanwhile, needs them more than a faster load.
        const int tasks = std::clamp(pool.threadCount() / 2, 1, mostTasks);
        {
            const std::lock_guard<std::mutex> lock(pool.mutex());
            loading->share(tasks, std::move(done));
        }
        // A task that cannot open the file leaves its ranges to the others.
        for (int i = 1; i < tasks; ++i) {
            post([loading] {
                if (sqlite3 *own = openReading(loading->path())) {
                    loading->loadRanges(own);
                    sqlite3_close(own);
                }
                loading->rangesDone();
            });
        }
        loading->loadRanges(first);
        loading->rangesDone();
    });
}

bool CacheSnapshot::find(const TrackKey &key, Hit *hit) const
{
    // The parts hold ranges of identities one after the other.
    const auto below = [](const Row &row, const TrackKey &k) {
        return std::tie(row.device, row.inode) < std::tie(k.device, k.inode);
    };
    const Part *part = nullptr;
    for (const Part &each : m_parts) {
        if (!each.rows.empty() && !below(each.rows.back(), key)) {
            part = &each;
            break;
        }
    }
    if (!part)
        return false;
    const auto at = std::lower_bound(part->rows.begin(), part->rows.end(), key, below);
    if (at == part->rows.end() || at->device != key.device || at->inode != key.inode
        || at->changedNs != key.changedNs || at->size != key.size)
        return false;
    hit->audioRead = at->audioRead;
    hit->durationMs = at->durationMs;
    hit->bitRate = at->bitRate;
    const char *text = part->text.constData() + at->textAt;
    hit->artist = QByteArrayView(text, at->artistBytes);
    text += at->artistBytes;
    hit->title = QByteArrayView(text, at->titleBytes);
    text += at->titleBytes;
    hit->album = QByteArrayView(text, at->albumBytes);
    return true;
}
