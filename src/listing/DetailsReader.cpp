// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/DetailsReader.h"

#include "listing/DetailsCache.h"

#include "core/SpinWait.h"

#include <sys/stat.h>

#include <chrono>

namespace {

// A track takes some tens of microseconds to read from its file: as long as
// a thread's sleep and wake-up. The walk's thread waiting for one looks again
// for a while before it sleeps.
constexpr int walkSpins = 2000;

// The file's identity; false when it is gone since its folder was read.
bool identify(const QByteArray &native, TrackKey *key)
{
    struct stat st = {};
    if (::stat(native.constData(), &st) != 0)
        return false;
    key->device = quint64(st.st_dev);
    key->inode = quint64(st.st_ino);
    key->changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    key->size = qint64(st.st_size);
    return true;
}

} // namespace

DetailsReader::Batch::Batch(const QVector<QByteArray> &nativePaths)
    : paths(nativePaths)
    , results(size_t(nativePaths.size()))
    , done(size_t(nativePaths.size()))
{}

DetailsReader::DetailsReader(const QString &cachePath, int jobs, size_t snapshotRows)
{
    if (!cachePath.isEmpty())
        m_cache = std::make_unique<DetailsCache>(cachePath);
    if (jobs < 2)
        return;
    // Opened after the cache, which has made the file or mended it.
    if (m_cache && m_cache->isOpen())
        m_snapshot = std::async(std::launch::async, [path = m_cache->path(), snapshotRows] {
                         return CacheSnapshot::load(path, snapshotRows);
                     }).share();
    for (int i = 1; i < jobs; ++i)
        m_helpers.emplace_back(&DetailsReader::helperLoop, this);
}

DetailsReader::~DetailsReader()
{
    stopHelpers();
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
}

void DetailsReader::helperLoop()
{
    quint64 seen = 0;
    for (;;) {
        std::shared_ptr<Batch> batch;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!m_stop.load() && m_generation == seen) {
                ++m_sleeping;
                m_work.wait(lock);
                --m_sleeping;
            }
            if (m_stop.load())
                return;
            seen = m_generation;
            batch = m_batch;
            // Woken one by one, each helper waking the next while there is
            // more to read: the walk's thread wakes only the first.
            if (m_sleeping > 0 && batch->claimed.load() + 1 < batch->toRead.size())
                m_work.notify_one();
        }
        while (!m_stop.load(std::memory_order_relaxed) && readOne(*batch)) {}
    }
}

DetailsReader::Looked DetailsReader::lookUp(const QByteArray &native)
{
    Looked looked;
    // A file gone since its folder was read: listed as it is, nothing known.
    looked.known = identify(native, &looked.key);
    if (!looked.known)
        return looked;
    // Until the snapshot is loaded, the file itself is asked.
    if (!m_snapshotReady && m_snapshot.valid()
        && m_snapshot.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        m_snapshotReady = true;
    std::optional<TrackInfo> found;
    if (m_snapshotReady) {
        const CacheSnapshot &snapshot = m_snapshot.get();
        found = snapshot.find(looked.key);
        // Not held: then not in the file either, unless the snapshot holds only part of it.
        if (!found && !snapshot.isComplete())
            found = m_cache->find(looked.key);
    } else if (m_cache) {
        found = m_cache->find(looked.key);
    }
    if (found) {
        looked.fromCache = true;
        looked.info = std::move(*found);
    }
    return looked;
}

bool DetailsReader::readOne(Batch &batch)
{
    const size_t claim = batch.claimed.fetch_add(1);
    if (claim >= batch.toRead.size())
        return false;
    const size_t i = batch.toRead[claim];
    Looked &looked = batch.results[i];
    looked.info = TrackDetails::read(batch.paths.at(qsizetype(i)), looked.key.size);
    batch.done[i].store(true);
    if (m_walkWaiting.load()) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_result.notify_one();
    }
    return true;
}

void DetailsReader::waitFor(Batch &batch, size_t index)
{
    // The walk's thread reads a track of the batch rather than wait.
    while (!batch.done[index].load()) {
        if (readOne(batch))
            continue;
        if (SpinWait::briefly(walkSpins, [&] { return batch.done[index].load(); }))
            break;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_walkWaiting = true;
        m_result.wait(lock, [&] { return batch.done[index].load(); });
        m_walkWaiting = false;
    }
}

void DetailsReader::keep(const Looked &looked)
{
    if (!looked.known)
        return;
    if (looked.fromCache) {
        ++m_cacheHits;
        return;
    }
    ++m_filesRead;
    if (m_cache)
        m_cache->store(looked.key, looked.info);
}

void DetailsReader::expect(const QVector<QByteArray> &nativePaths)
{
    if (m_helpers.empty() || nativePaths.size() < 2)
        return;
    // Each track is looked up here, by the walk's thread, which alone uses
    // the cache; those to read from their files go to the helpers, all at once.
    m_current = std::make_shared<Batch>(nativePaths);
    Batch &batch = *m_current;
    for (qsizetype i = 0; i < nativePaths.size(); ++i) {
        Looked &looked = batch.results[size_t(i)];
        looked = lookUp(nativePaths.at(i));
        if (looked.known && !looked.fromCache)
            batch.toRead.push_back(size_t(i));
        else
            batch.done[size_t(i)].store(true);
    }
    // One track alone is for the walk's thread itself.
    if (batch.toRead.size() < 2)
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_batch = m_current;
    ++m_generation;
    if (m_sleeping > 0)
        m_work.notify_one();
}

TrackInfo DetailsReader::details(const QByteArray &native)
{
    Batch *batch = m_current.get();
    Looked looked;
    if (!batch || batch->taken == batch->paths.size() || batch->paths.at(batch->taken) != native) {
        // Not the track announced next: looked at here and now.
        looked = lookUp(native);
        if (looked.known && !looked.fromCache)
            looked.info = TrackDetails::read(native, looked.key.size);
    } else {
        const size_t i = size_t(batch->taken++);
        waitFor(*batch, i);
        looked = std::move(batch->results[i]);
        if (batch->taken == batch->paths.size())
            m_current.reset();
    }
    keep(looked);
    return looked.info;
}

void DetailsReader::finish()
{
    stopHelpers();
    if (m_cache)
        m_cache->flush();
}

CacheTrouble DetailsReader::trouble() const
{
    return m_cache ? m_cache->trouble() : CacheTrouble();
}

QString DetailsReader::cachePath() const
{
    return m_cache ? m_cache->path() : QString();
}
