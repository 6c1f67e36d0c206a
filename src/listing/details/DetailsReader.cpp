// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/details/DetailsReader.h"

#include "listing/details/DetailsCache.h"
#include "listing/read/FolderReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

// A folder open for looking its tracks up by name; fd -1 where it could
// not be opened (the whole path is looked up then).
struct FolderAt
{
    explicit FolderAt(const QByteArray &native, qsizetype nameFrom)
        : fd(::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC))
        , nameFrom(nameFrom)
    {}
    FolderAt() = default;
    ~FolderAt()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FolderAt(const FolderAt &) = delete;
    FolderAt &operator=(const FolderAt &) = delete;

    const int fd = -1;
    const qsizetype nameFrom = 0; // where a track's name starts in its path
};

namespace {

// Tracks alone (not a folder's entries made ahead) go to the pool a few at
// a time: the walk takes them one by one, and begins those no task has.
constexpr size_t batchTracks = 4;
// Tracks expected before they are handed to the pool, unless the walk
// wants them now: a thread woken costs the walk's thread as long as looking
// at a few tracks, and those it would wake for come in a few microseconds.
// The walk's thread takes the pool's lock no more often than that to see
// which pieces are done (each time the lock is held by a task, it sleeps
// for it), and sees how many are, up to a few dozen, to take them without
// the lock.
constexpr quint64 queueTracks = 64;
constexpr size_t mostSeen = 64;
// Tracks found in the cache for each read from its file, at least, for
// the run to count as one of tracks found in the cache.
constexpr qint64 cachedPerRead = 16;
// Pieces of work a task begins before it lets the pool's other work go
// first: it then queues itself again, behind that work.
constexpr int piecesPerTask = 8;

// The file's identity; false when it is gone since its folder was read.
// From the folder's descriptor where there is one: its name is then looked
// up alone, not the whole path, for every track.
bool identify(const QByteArray &native, const FolderAt &at, TrackKey *key)
{
    struct stat st = {};
    const int failed = at.fd >= 0 ? ::fstatat(at.fd, native.constData() + at.nameFrom, &st, 0)
                                  : ::stat(native.constData(), &st);
    if (failed != 0)
        return false;
    key->device = quint64(st.st_dev);
    key->inode = quint64(st.st_ino);
    key->changedNs = FolderReader::nanoseconds(st.st_ctim);
    key->size = qint64(st.st_size);
    return true;
}

// path, ending in a slash, in a buffer the thread keeps: its length.
qsizetype startPath(QByteArray &path, const QByteArray &folder)
{
    path.resize(0);
    path += folder;
    if (!path.endsWith('/'))
        path += '/';
    return path.size();
}

} // namespace

DetailsReader::DetailsReader(const QString &cachePath, WorkPool *pool, size_t snapshotRows)
    : m_pool(pool)
{
    if (!cachePath.isEmpty())
        m_cache = std::make_unique<DetailsCache>(cachePath);
    m_askFile = m_cache && m_cache->isOpen();
    m_loaded = !m_pool || !m_askFile;
    if (m_loaded)
        return;
    m_caughtUp = false;
    {
        const std::lock_guard<std::mutex> lock(m_pool->mutex());
        m_loading = true;
    }
    // Opened after the cache, which has made the file or mended it. The
    // walk sees the snapshot there when it next looks: it never waits for it.
    CacheSnapshot::loadOn(
        *m_pool, m_cache->path(), snapshotRows, [this](WorkPool::Task task) { post(std::move(task)); },
        [this](CacheSnapshot &&loaded) {
            auto snapshot = std::make_unique<CacheSnapshot>(std::move(loaded));
            const std::lock_guard<std::mutex> lock(m_pool->mutex());
            m_snapshot = std::move(snapshot);
            m_loading = false;
        });
}

DetailsReader::~DetailsReader()
{
    stopTasks();
}

void DetailsReader::setListForm(const MainFormState &state, bool withTags)
{
    m_form.emplace(state);
    m_withTags = withTags;
}

WorkPool::Task DetailsReader::counted(WorkPool::Task task)
{
    return [this, task = std::move(task)]() mutable {
        task();
        // What it holds goes before the reader may.
        task = nullptr;
        std::unique_lock<std::mutex> lock(m_pool->mutex());
        if (--m_tasks == 0)
            m_pool->handedIn();
        m_pool->release(lock);
    };
}

void DetailsReader::post(WorkPool::Task task)
{
    std::unique_lock<std::mutex> lock(m_pool->mutex());
    postLocked(counted(std::move(task)));
    m_pool->release(lock);
}

void DetailsReader::postLocked(WorkPool::Task task)
{
    ++m_tasks;
    m_pool->postLocked(std::move(task));
}

void DetailsReader::stopTasks()
{
    if (!m_pool)
        return;
    std::unique_lock<std::mutex> lock(m_pool->mutex());
    m_stopping = true;
    // Those begun by no one are left to the walk's thread.
    for (const Work &work : m_queue)
        work.stage() = Stage::Expected;
    m_queue.clear();
    m_pool->waitUntil(lock, [this] { return m_tasks == 0; });
    m_pool->release(lock);
}

void DetailsReader::postRunner()
{
    ++m_runners;
    postLocked([this] { runQueued(); });
}

void DetailsReader::runQueued()
{
    std::unique_lock<std::mutex> lock(m_pool->mutex());
    for (int begun = 0; !m_stopping && !m_queue.empty(); ++begun) {
        if (begun == piecesPerTask) {
            // Counted still: this task goes on in the one it queues.
            m_pool->postLocked([this] { runQueued(); });
            m_pool->release(lock);
            return;
        }
        const Work work = m_queue.front();
        m_queue.pop_front();
        work.stage() = Stage::Begun;
        const CacheSnapshot *snapshot = m_snapshot.get();
        // One more task for those left, up to a task a piece on each of
        // the pool's threads: woken from here, not by the walk's thread.
        if (m_runners < std::min(m_pool->threadCount(), int(m_queue.size())))
            postRunner();
        m_pool->release(lock);
        lookAtWork(work, snapshot);
        lock.lock();
        work.stage() = Stage::Done;
        if (&work.stage() == m_awaited) {
            m_pool->handedIn();
            m_pool->release(lock);
            lock.lock();
        }
    }
    --m_runners;
    if (--m_tasks == 0)
        m_pool->handedIn();
    m_pool->release(lock);
}

void DetailsReader::format(Looked &looked, QByteArrayView artist, QByteArrayView title) const
{
    looked.listed.suffix.resize(0);
    if (m_form)
        m_form->append(looked.listed.suffix, looked.listed.info, artist, title);
}

void DetailsReader::readFile(Looked &looked, const QByteArray &native) const
{
    looked.listed.info = TrackDetails::read(native, looked.key.size);
    const TrackInfo &info = looked.listed.info;
    format(looked, info.artist.toUtf8(), info.title.toUtf8());
}

void DetailsReader::lookAt(Looked &looked, const QByteArray &native, const CacheSnapshot *snapshot,
                           const FolderAt &folder) const
{
    looked.fromCache = false;
    looked.askFile = false;
    TrackInfo &info = looked.listed.info;
    info.audioRead = false;
    info.durationMs = 0;
    info.bitRate = 0;
    info.artist.clear();
    info.title.clear();
    info.album.clear();
    // A file gone since its folder was read: listed as it is, nothing known.
    looked.known = identify(native, folder, &looked.key);
    info.size = looked.known ? looked.key.size : -1;
    if (!looked.known) {
        format(looked, {}, {});
        return;
    }
    // Until the snapshot is loaded, the cache's file is asked.
    if (snapshot) {
        CacheSnapshot::Hit hit;
        if (snapshot->find(looked.key, &hit)) {
            looked.fromCache = true;
            info.audioRead = hit.audioRead;
            info.durationMs = hit.durationMs;
            info.bitRate = hit.bitRate;
            if (m_withTags) {
                info.artist = QString::fromUtf8(hit.artist);
                info.title = QString::fromUtf8(hit.title);
                info.album = QString::fromUtf8(hit.album);
            }
            format(looked, hit.artist, hit.title);
            return;
        }
        // Not held: then not in the file either, unless the snapshot holds only part of it.
        looked.askFile = m_askFile && !snapshot->isComplete();
    } else {
        looked.askFile = m_askFile;
    }
    if (!looked.askFile)
        readFile(looked, native);
}

void DetailsReader::settle(Looked &looked, const QByteArray &folder, QByteArrayView name)
{
    if (looked.askFile) {
        looked.askFile = false;
        if (std::optional<TrackInfo> found = m_cache->find(looked.key)) {
            looked.fromCache = true;
            looked.listed.info = std::move(*found);
            const TrackInfo &info = looked.listed.info;
            format(looked, info.artist.toUtf8(), info.title.toUtf8());
        } else {
            readFile(looked, FolderReader::childPath(folder, name.toByteArray()));
        }
    }
    if (!looked.known)
        return;
    if (looked.fromCache) {
        ++m_cacheHits;
        return;
    }
    ++m_filesRead;
    if (m_cache)
        m_cache->store(looked.key, looked.listed.info);
}

void DetailsReader::lookAtWork(const Work &work, const CacheSnapshot *snapshot) const
{
    if (work.folder)
        lookAtFolder(*work.folder, snapshot);
    else
        lookAtBatch(*work.batch, snapshot);
}

void DetailsReader::lookAtBatch(Batch &batch, const CacheSnapshot *snapshot) const
{
    thread_local QByteArray path;
    const qsizetype base = startPath(path, batch.folder);
    batch.looked.resize(batch.tracks.size());
    // A folder opened for one track would cost more than it saves.
    const std::optional<FolderAt> at
        = batch.tracks.size() > 1 ? std::make_optional<FolderAt>(batch.folder, base) : std::nullopt;
    static const FolderAt none;
    for (size_t i = 0; i < batch.tracks.size(); ++i) {
        path.truncate(base);
        path += batch.tracks[i].name;
        lookAt(batch.looked[i], path, snapshot, at ? *at : none);
    }
}

void DetailsReader::lookAtFolder(Folder &folder, const CacheSnapshot *snapshot) const
{
    const TrackEntries &tracks = folder.tracks;
    thread_local QByteArray path;
    const qsizetype base = startPath(path, folder.native);
    const FolderAt at(folder.native, base);
    // Each track is looked at in a record the thread keeps; those found in
    // the snapshot go into the joined block, up to the first that is not.
    thread_local Looked looked;
    QByteArray &out = folder.joined;
    out.resize(0);
    out.reserve(tracks.entries.size() + tracks.count * 96);
    folder.joinedCount = 0;
    folder.totals = TrackTotals();
    folder.rest.clear();
    qint64 from = 0;
    for (qsizetype i = 0; i < tracks.count; ++i) {
        path.truncate(base);
        path += tracks.name(i);
        if (!folder.rest.empty()) {
            folder.rest.emplace_back();
            lookAt(folder.rest.back(), path, snapshot, at);
            continue;
        }
        lookAt(looked, path, snapshot, at);
        if (!looked.known || !looked.fromCache) {
            folder.rest.push_back(std::move(looked));
            continue;
        }
        const qint64 end = tracks.end(i);
        out.append(tracks.entries.sliced(from, end - from));
        out.append(looked.listed.suffix);
        folder.totals.add(looked.listed.info);
        folder.joinedCount = i + 1;
        from = end;
    }
    // Joined whole: the entries made ahead are let go of here rather than
    // by the walk's thread, which reads only the joined block.
    if (folder.rest.empty()) {
        const qsizetype count = tracks.count;
        folder.tracks = TrackEntries();
        folder.tracks.count = count;
        folder.holder = QByteArray();
    }
}

void DetailsReader::queueWork(std::unique_lock<std::mutex> &lock, bool now)
{
    Q_UNUSED(lock); // held
    if (!m_loaded) {
        // Until the snapshot is there, the walk's thread alone looks at
        // tracks: it alone may ask the cache's file.
        if (m_loading)
            return;
        m_loaded = true;
    }
    if (m_stopping || m_queuedCount == m_expected.size()
        || (!now && quint64(m_waitingTracks) < queueTracks))
        return;
    const qsizetype most = qsizetype(mostAhead());
    while (m_queuedCount < m_expected.size()) {
        const Work &work = m_expected[m_queuedCount];
        const qsizetype count = work.tracks;
        if (m_queuedTracks > 0 && m_queuedTracks + count > most)
            break;
        work.stage() = Stage::Queued;
        m_queue.push_back(work);
        ++m_queuedCount;
        m_queuedTracks += count;
        m_waitingTracks -= count;
    }
    // A task for them, unless one is there already: it goes on with the
    // pieces queued after its own, and each one adds another while many
    // are left. A track found in the cache takes the walk's thread about
    // as long to look at as a thread takes to wake: a few such are left
    // to it, to take from the queue as it reaches them.
    const bool cached = qint64(m_cacheHits) >= cachedPerRead * qint64(m_filesRead);
    if (m_runners == 0 && !m_queue.empty() && (!cached || queuedAtLeast(queueTracks)))
        postRunner();
}

void DetailsReader::seeDone(std::unique_lock<std::mutex> &lock, size_t from)
{
    Q_UNUSED(lock); // held
    size_t count = 0;
    while (from + count < m_queuedCount && count < mostSeen
           && m_expected[from + count].stage() == Stage::Done)
        ++count;
    m_knownDone = count;
}

void DetailsReader::awaitNext()
{
    if (m_knownDone > 0) {
        // Done by a task, and seen so under the lock.
        --m_knownDone;
        return;
    }
    const Work next = m_expected.front();
    const qsizetype count = next.tracks;
    // Begun by the walk's thread unless a task has begun it.
    const auto begin = [&] {
        if (m_queuedCount > 0)
            return;
        ++m_queuedCount;
        m_queuedTracks += count;
        m_waitingTracks -= count;
    };
    if (!m_pool) {
        begin();
        lookAtWork(next, nullptr);
        return;
    }
    std::unique_lock<std::mutex> lock(m_pool->mutex());
    Stage &stage = next.stage();
    if (stage == Stage::Expected) {
        begin();
    } else if (stage == Stage::Queued) {
        // The first queued: those before it are taken.
        Q_ASSERT(&m_queue.front().stage() == &stage);
        m_queue.pop_front();
    }
    const bool mine = stage == Stage::Expected || stage == Stage::Queued;
    if (mine)
        stage = Stage::Begun;
    // The walk's thread does it or waits: the pool gets on with the rest.
    queueWork(lock, true);
    if (mine) {
        const CacheSnapshot *snapshot = m_snapshot.get();
        seeDone(lock, 1);
        m_pool->release(lock);
        lookAtWork(next, snapshot);
        return;
    }
    // Begun by a task: the walk's thread looks at those after it that no
    // task has begun rather than wait.
    while (stage != Stage::Done && lookAtQueued(lock)) {}
    m_awaited = &stage;
    m_pool->waitUntil(lock, [&stage] { return stage == Stage::Done; });
    m_awaited = nullptr;
    seeDone(lock, 1);
    m_pool->release(lock);
}

bool DetailsReader::lookAtQueued(std::unique_lock<std::mutex> &lock)
{
    if (m_queue.empty())
        return false;
    const Work work = m_queue.front();
    m_queue.pop_front();
    work.stage() = Stage::Begun;
    const CacheSnapshot *snapshot = m_snapshot.get();
    m_pool->release(lock);
    lookAtWork(work, snapshot);
    lock.lock();
    work.stage() = Stage::Done;
    return true;
}

bool DetailsReader::queuedAtLeast(quint64 tracks) const
{
    quint64 queued = 0;
    for (auto at = m_queue.begin(); at != m_queue.end() && queued < tracks; ++at)
        queued += quint64(at->tracks);
    return queued >= tracks;
}

bool DetailsReader::nextIsDone()
{
    if (m_expectedTracks < m_lookAgainAt)
        return m_knownDone > 0;
    m_lookAgainAt = m_expectedTracks + queueTracks;
    std::unique_lock<std::mutex> lock(m_pool->mutex());
    queueWork(lock, false);
    if (m_knownDone == 0)
        seeDone(lock, 0);
    m_pool->release(lock);
    return m_knownDone > 0;
}

DetailsReader::Batch &DetailsReader::freeBatch(const QByteArray &nativeFolder)
{
    if (m_freeBatches.empty()) {
        m_batches.push_back(std::make_unique<Batch>());
        m_freeBatches.push_back(m_batches.back().get());
    }
    Batch &batch = *m_freeBatches.back();
    m_freeBatches.pop_back();
    batch.stage = Stage::Expected;
    batch.folder = nativeFolder;
    return batch;
}

void DetailsReader::add(Work work)
{
    m_expected.push_back(work);
    m_expectedTracks += quint64(work.tracks);
    m_tracksAhead += quint64(work.tracks);
    m_waitingTracks += work.tracks;
}

void DetailsReader::expect(const QByteArray &nativeFolder, const QVector<QByteArray> &nativeNames)
{
    // Without a pool, each is looked at when taken.
    const size_t most = m_pool ? batchTracks : 1;
    Batch *batch = nullptr;
    for (const QByteArray &name : nativeNames) {
        if (batch && batch->tracks.size() == most) {
            add(Work {nullptr, batch, qsizetype(batch->tracks.size())});
            batch = nullptr;
        }
        if (!batch)
            batch = &freeBatch(nativeFolder);
        batch->tracks.push_back(Track {name, name});
    }
    if (batch)
        add(Work {nullptr, batch, qsizetype(batch->tracks.size())});
}

DetailsReader::Folder *DetailsReader::expect(const QByteArray &nativeFolder,
                                             QByteArray &&holder,
                                             const TrackEntries &tracks)
{
    if (!m_pool) {
        for (qsizetype i = 0; i < tracks.count; ++i) {
            Batch &batch = freeBatch(nativeFolder);
            batch.tracks.push_back(Track {holder, tracks.name(i)});
            add(Work {nullptr, &batch, 1});
        }
        return nullptr;
    }
    if (tracks.count == 0)
        return nullptr;
    if (m_freeFolders.empty()) {
        m_folders.push_back(std::make_unique<Folder>());
        m_freeFolders.push_back(m_folders.back().get());
    }
    Folder *folder = m_freeFolders.back();
    m_freeFolders.pop_back();
    folder->stage = Stage::Expected;
    folder->native = nativeFolder;
    folder->holder = std::move(holder);
    folder->tracks = tracks;
    add(Work {folder, nullptr, tracks.count});
    return folder;
}

bool DetailsReader::folderReady(const Folder &folder)
{
    return !m_expected.empty() && m_expected.front().folder == &folder && nextIsDone();
}

void DetailsReader::takeFolder(Folder &folder, TrackTotals &totals,
                               const std::function<void(QByteArrayView)> &write,
                               const std::function<void(QByteArray &&)> &take)
{
    Q_ASSERT(m_expected.front().folder == &folder);
    awaitNext();
    m_cacheHits += int(folder.joinedCount);
    totals.tracks += folder.totals.tracks;
    totals.size += folder.totals.size;
    totals.durationMs += folder.totals.durationMs;
    // Made on another core: handed on, not copied by the walk's thread.
    // A block too small to hand on is copied, and its room serves the
    // folder's next use.
    take(std::move(folder.joined));
    // The others, each entry followed by its details once settled here;
    // where there are none, the entries are let go of already.
    const TrackEntries &tracks = folder.tracks;
    const qsizetype count = tracks.count;
    qint64 from = folder.joinedCount > 0 && !folder.rest.empty() ? tracks.end(folder.joinedCount - 1) : 0;
    for (size_t k = 0; k < folder.rest.size(); ++k) {
        const qsizetype i = folder.joinedCount + qsizetype(k);
        Looked &looked = folder.rest[k];
        settle(looked, folder.native, tracks.name(i));
        totals.add(looked.listed.info);
        const qint64 end = tracks.end(i);
        write(tracks.entries.sliced(from, end - from));
        write(looked.listed.suffix);
        from = end;
    }
    tookTracks(quint64(count), true);
}

quint64 DetailsReader::mostAhead() const
{
    // Far ahead while the snapshot loads, then while the tasks catch up
    // with what the walk listed meanwhile, as long as nearly every track is
    // found in it: with tracks read from their files, the tasks stay
    // slower than the walk, however long it waits.
    if (!m_loaded || (!m_caughtUp && qint64(m_filesRead) * 64 <= m_cacheHits))
        return aheadTracks;
    return aheadTracksLoaded;
}

void DetailsReader::tookTracks(quint64 count, bool whole)
{
    m_tracksAhead -= count;
    if (!m_caughtUp && m_tracksAhead < aheadTracksLoaded && m_loaded)
        m_caughtUp = true;
    if (!whole)
        return;
    const Work work = m_expected.front();
    m_expected.pop_front();
    --m_queuedCount;
    m_queuedTracks -= work.tracks;
    // Free to be used again, its room kept.
    if (work.folder) {
        work.folder->holder = QByteArray();
        work.folder->tracks = TrackEntries();
        m_freeFolders.push_back(work.folder);
    } else {
        work.batch->tracks.clear();
        work.batch->taken = 0;
        m_freeBatches.push_back(work.batch);
    }
}

bool DetailsReader::nextReady()
{
    if (m_expected.empty())
        return false;
    const Batch *batch = m_expected.front().batch;
    if (!m_pool || (batch && batch->taken > 0))
        return true;
    return nextIsDone();
}

const DetailsReader::Listed &DetailsReader::takeNext()
{
    if (m_expected.empty()) {
        // Nothing expected: nothing known.
        m_taken = Listed();
        return m_taken;
    }
    Q_ASSERT(m_expected.front().batch);
    Batch &batch = *m_expected.front().batch;
    if (batch.taken == 0)
        awaitNext();
    Looked &looked = batch.looked[batch.taken];
    settle(looked, batch.folder, batch.tracks[batch.taken].name);
    // The batch keeps the room of the track taken before, for its next use.
    std::swap(m_taken, looked.listed);
    ++batch.taken;
    tookTracks(1, batch.taken == batch.tracks.size());
    return m_taken;
}

void DetailsReader::finish()
{
    stopTasks();
    if (m_cache)
        m_cache->flush();
    m_expected.clear();
    m_knownDone = 0;
    m_queuedCount = 0;
    m_queuedTracks = 0;
    m_waitingTracks = 0;
    m_tracksAhead = 0;
    m_caughtUp = true;
    m_freeFolders.clear();
    m_freeBatches.clear();
    if (!m_pool) {
        m_batches.clear();
        return;
    }
    // Megabytes, given back by a task while the list is put in place: they
    // go with it.
    auto pile = std::make_shared<Pile>();
    pile->folders.swap(m_folders);
    pile->batches.swap(m_batches);
    std::unique_lock<std::mutex> lock(m_pool->mutex());
    pile->snapshot = std::move(m_snapshot);
    postLocked(counted([pile] {}));
    m_pool->release(lock);
}

CacheTrouble DetailsReader::trouble() const
{
    return m_cache ? m_cache->trouble() : CacheTrouble();
}

QString DetailsReader::cachePath() const
{
    return m_cache ? m_cache->path() : QString();
}
