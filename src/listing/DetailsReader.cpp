// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/DetailsReader.h"

#include "listing/DetailsCache.h"
#include "listing/FolderReader.h"

#include "core/SpinWait.h"
#include "core/ThreadChain.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// A track takes some tens of microseconds to read from its file: as long as
// a thread's sleep and wake-up. The walk's thread waiting for one looks again
// for a while before it sleeps.
constexpr int walkSpins = 2000;

// While the walk lists tracks found in the cache, a track comes every
// microsecond or two, and a helper's wake-up takes as long as looking at
// several: a few helpers out of work look for more in a loop for this long
// before they sleep.
constexpr std::chrono::microseconds helperSpinTime {200};
constexpr int spinningHelpers = 2;
// Tracks waiting for a helper beyond which a helper wakes another.
constexpr quint64 wakeBacklog = 32;
// Without helpers, a few slots serve: each track is looked at when taken.
constexpr size_t slotsAlone = 16;
// Slots are made this many at a time, as they are first needed.
constexpr size_t chunkSlots = 1024;

template<typename Done>
void spinFor(std::chrono::microseconds limit, Done done)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!SpinWait::briefly(64, done) && std::chrono::steady_clock::now() < end) {}
}

// The file's identity; false when it is gone since its folder was read.
bool identify(const QByteArray &native, TrackKey *key)
{
    struct stat st = {};
    if (::stat(native.constData(), &st) != 0)
        return false;
    key->device = quint64(st.st_dev);
    key->inode = quint64(st.st_ino);
    key->changedNs = FolderReader::nanoseconds(st.st_ctim);
    key->size = qint64(st.st_size);
    return true;
}

} // namespace

DetailsReader::DetailsReader(const QString &cachePath, int jobs, size_t snapshotRows)
{
    if (!cachePath.isEmpty())
        m_cache = std::make_unique<DetailsCache>(cachePath);
    m_askFile = m_cache && m_cache->isOpen();
    m_helperCount = std::max(0, jobs - 1);
    m_capacity = m_helperCount > 0 ? aheadTracks : slotsAlone;
    m_chunkSlots = std::min(m_capacity, chunkSlots);
    m_chunks = std::make_unique<std::unique_ptr<Slot[]>[]>(m_capacity / m_chunkSlots);
    if (m_helperCount == 0)
        return;
    // Opened after the cache, which has made the file or mended it.
    if (m_askFile) {
        m_loading = true;
        m_caughtUp = false;
        m_loader = std::thread([this, path = m_cache->path(), snapshotRows] {
            m_loaded = std::make_unique<CacheSnapshot>(CacheSnapshot::load(path, snapshotRows));
            m_snapshot.store(m_loaded.get());
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_loading = false;
            }
            m_work.notify_all();
        });
    }
    m_awake = m_helperCount;
    // The walk does not wait for each helper to start; stopHelpers() joins
    // them first to last.
    ThreadChain::start(m_helpers, size_t(m_helperCount), [this] { helperLoop(); });
}

DetailsReader::~DetailsReader()
{
    stopHelpers();
    if (m_freeing.joinable())
        m_freeing.join();
}

void DetailsReader::setListForm(const MainFormState &state, bool withTags)
{
    m_form.emplace(state);
    m_withTags = withTags;
}

void DetailsReader::stopHelpers()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    for (std::thread &helper : m_helpers)
        helper.join();
    m_helpers.clear();
    if (m_loader.joinable())
        m_loader.join();
}

bool DetailsReader::workLeft() const
{
    // Until the snapshot is there, the helpers leave the tracks to the
    // walk's thread, which alone may ask the cache's file.
    return !m_loading.load() && m_claimed.load() < m_published.load();
}

void DetailsReader::helperLoop()
{
    while (!m_stop.load(std::memory_order_relaxed)) {
        if (workLeft() && lookOne())
            continue;
        if (m_spinning.fetch_add(1) < spinningHelpers)
            spinFor(helperSpinTime, [&] { return m_stop.load() || workLeft(); });
        m_spinning.fetch_sub(1);
        if (workLeft())
            continue;
        std::unique_lock<std::mutex> lock(m_mutex);
        // Counted asleep before the last look: the walk's thread, which
        // publishes first and counts after, then wakes it.
        --m_awake;
        while (!m_stop.load() && !workLeft())
            m_work.wait(lock);
        ++m_awake;
    }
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

void DetailsReader::lookAt(Looked &looked, const QByteArray &native) const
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
    looked.known = identify(native, &looked.key);
    info.size = looked.known ? looked.key.size : 0;
    if (!looked.known) {
        format(looked, {}, {});
        return;
    }
    // Until the snapshot is loaded, the cache's file is asked.
    if (const CacheSnapshot *snapshot = m_snapshot.load()) {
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

bool DetailsReader::lookOne()
{
    quint64 index = m_claimed.load();
    do {
        if (index >= m_published.load())
            return false;
    } while (!m_claimed.compare_exchange_weak(index, index + 1));
    Slot &s = slot(index);
    if (s.folder) {
        lookAtFolder(*s.folder);
    } else {
        // The path is made in a buffer the thread keeps.
        thread_local QByteArray path;
        path.resize(0);
        path += s.track.folder;
        if (!path.endsWith('/'))
            path += '/';
        path += s.track.name;
        lookAt(s.looked, path);
        // The names are let go of here, where freeing the last of a
        // folder's costs no time of the walk's thread; the walk's thread
        // still wants them for the cache's file.
        if (!s.looked.askFile)
            s.track = Track();
    }
    s.done.store(true);
    // More waiting than the helpers awake keep up with: one more is woken.
    if (m_awake.load() < m_helperCount && m_published.load() - m_claimed.load() > wakeBacklog
        && !m_loading.load()) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_work.notify_one();
    }
    if (m_walkWaiting.load()) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_result.notify_one();
    }
    return true;
}

void DetailsReader::lookAtFolder(Folder &folder) const
{
    const FileEntries::Tracks &tracks = folder.tracks;
    thread_local QByteArray path;
    path.resize(0);
    path += folder.native;
    if (!path.endsWith('/'))
        path += '/';
    const qsizetype base = path.size();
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
            lookAt(folder.rest.back(), path);
            continue;
        }
        lookAt(looked, path);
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
        folder.tracks = FileEntries::Tracks();
        folder.tracks.count = count;
        folder.holder = QByteArray();
    }
}

void DetailsReader::fillSlots()
{
    while (!m_waiting.empty() && m_tail - m_head < m_capacity) {
        Slot &s = tailSlot();
        s.track = std::move(m_waiting.front());
        s.folder = nullptr;
        m_waiting.pop_front();
        s.done.store(false, std::memory_order_relaxed);
        ++m_tail;
    }
    if (m_tail == m_published.load(std::memory_order_relaxed))
        return;
    m_published.store(m_tail);
    // A helper awake finds the work: none is woken then, as a wake-up costs
    // the walk's thread as long as looking at a few tracks.
    if (m_helperCount == 0 || m_awake.load() > 0 || m_loading.load())
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_work.notify_one();
}

void DetailsReader::waitFor(quint64 index)
{
    // The walk's thread looks at the track itself when no helper has taken
    // it yet; one taken is done within microseconds unless it is read from
    // its file, and the walk's thread then looks at another rather than wait.
    const Slot &s = slot(index);
    while (!s.done.load()) {
        if (m_claimed.load() <= index && lookOne())
            continue;
        if (SpinWait::briefly(walkSpins, [&] { return s.done.load(); }))
            break;
        if (lookOne())
            continue;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_walkWaiting = true;
        m_result.wait(lock, [&] { return s.done.load(); });
        m_walkWaiting = false;
    }
}

DetailsReader::Slot &DetailsReader::tailSlot()
{
    const quint64 at = m_tail % m_capacity;
    std::unique_ptr<Slot[]> &chunk = m_chunks[at / m_chunkSlots];
    if (!chunk)
        chunk = std::make_unique<Slot[]>(m_chunkSlots);
    return chunk[at % m_chunkSlots];
}

void DetailsReader::expect(const QByteArray &nativeFolder, const QVector<QByteArray> &nativeNames)
{
    for (const QByteArray &name : nativeNames)
        add(Track {nativeFolder, name, name});
    fillSlots();
}

DetailsReader::Folder *DetailsReader::expect(const QByteArray &nativeFolder,
                                             QByteArray &&holder,
                                             const FileEntries::Tracks &tracks)
{
    if (m_helperCount == 0 || tracks.count == 0 || !m_waiting.empty()
        || m_tail - m_head >= m_capacity) {
        for (qsizetype i = 0; i < tracks.count; ++i)
            add(Track {nativeFolder, holder, tracks.name(i)});
        fillSlots();
        return nullptr;
    }
    if (m_freeFolders.empty()) {
        m_folders.push_back(std::make_unique<Folder>());
        m_freeFolders.push_back(m_folders.back().get());
    }
    Folder *folder = m_freeFolders.back();
    m_freeFolders.pop_back();
    folder->native = nativeFolder;
    folder->holder = std::move(holder);
    folder->tracks = tracks;
    folder->slot = m_tail;
    Slot &s = tailSlot();
    s.folder = folder;
    s.done.store(false, std::memory_order_relaxed);
    ++m_tail;
    m_tracksAhead += quint64(tracks.count);
    fillSlots();
    return folder;
}

void DetailsReader::add(Track track)
{
    ++m_tracksAhead;
    // Straight into a slot while one is free and none waits before it.
    if (m_waiting.empty() && m_tail - m_head < m_capacity) {
        Slot &s = tailSlot();
        s.track = std::move(track);
        s.folder = nullptr;
        s.done.store(false, std::memory_order_relaxed);
        ++m_tail;
        return;
    }
    m_waiting.push_back(std::move(track));
}

bool DetailsReader::folderReady(const Folder &folder) const
{
    return slot(folder.slot).done.load();
}

void DetailsReader::takeFolder(Folder &folder, TrackTotals &totals,
                               const std::function<void(QByteArrayView)> &write,
                               const std::function<void(QByteArray &&)> &take)
{
    waitFor(folder.slot);
    m_cacheHits += int(folder.joinedCount);
    totals.tracks += folder.totals.tracks;
    totals.size += folder.totals.size;
    totals.durationMs += folder.totals.durationMs;
    // Made on a helper's core: handed on, not copied by the walk's thread.
    // A block too small to hand on is copied, and its room serves the
    // folder's next use.
    take(std::move(folder.joined));
    // The others, each entry followed by its details once settled here;
    // where there are none, the entries are let go of already.
    const FileEntries::Tracks &tracks = folder.tracks;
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
    slot(folder.slot).folder = nullptr;
    tookTracks(quint64(count));
    folder.holder = QByteArray();
    folder.tracks = FileEntries::Tracks();
    m_freeFolders.push_back(&folder);
    ++m_head;
    fillSlots();
}

quint64 DetailsReader::mostAhead() const
{
    // Far ahead while the snapshot loads, then while the helpers catch up
    // with what the walk listed meanwhile, as long as nearly every track is
    // found in it: with tracks read from their files, the helpers stay
    // slower than the walk, however long it waits.
    if (m_loading.load() || (!m_caughtUp && qint64(m_filesRead) * 64 <= m_cacheHits))
        return aheadTracks;
    return aheadTracksLoaded;
}

void DetailsReader::tookTracks(quint64 count)
{
    m_tracksAhead -= count;
    if (!m_caughtUp && m_tracksAhead < aheadTracksLoaded && !m_loading.load())
        m_caughtUp = true;
}

bool DetailsReader::nextReady() const
{
    return m_head < m_tail && (m_helperCount == 0 || slot(m_head).done.load());
}

const DetailsReader::Listed &DetailsReader::takeNext()
{
    if (m_head == m_tail) {
        // Nothing expected: nothing known.
        m_taken = Listed();
        return m_taken;
    }
    waitFor(m_head);
    Slot &s = slot(m_head);
    settle(s.looked, s.track.folder, s.track.name);
    s.track = Track();
    // The slot keeps the room of the track taken before, for its next track.
    std::swap(m_taken, s.looked.listed);
    ++m_head;
    tookTracks(1);
    fillSlots();
    return m_taken;
}

void DetailsReader::finish()
{
    stopHelpers();
    if (m_cache)
        m_cache->flush();
    // Tens of megabytes, given back by a thread of their own while the list
    // is put in place.
    m_freeing = std::thread([chunks = std::move(m_chunks), count = m_capacity / m_chunkSlots,
                             folders = std::move(m_folders), loaded = std::move(m_loaded)]() mutable {
        for (size_t i = 0; i < count; ++i)
            chunks[i].reset();
        folders.clear();
        loaded.reset();
    });
    m_freeFolders.clear();
    m_snapshot = nullptr;
    m_head = m_tail = 0;
    m_tracksAhead = 0;
    m_caughtUp = true;
    m_waiting.clear();
}

CacheTrouble DetailsReader::trouble() const
{
    return m_cache ? m_cache->trouble() : CacheTrouble();
}

QString DetailsReader::cachePath() const
{
    return m_cache ? m_cache->path() : QString();
}
