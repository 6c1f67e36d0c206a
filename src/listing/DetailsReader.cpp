// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/DetailsReader.h"

#include "listing/DetailsCache.h"

#include <sys/stat.h>

DetailsReader::DetailsReader(const QString &cachePath, int jobs)
{
    if (!cachePath.isEmpty())
        m_cache = std::make_unique<DetailsCache>(cachePath);
    for (int i = 1; i < jobs; ++i) {
        m_helpers.emplace_back([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            for (;;) {
                if (m_stopping)
                    return;
                const std::shared_ptr<Batch> batch = m_batch;
                if (!batch || batch->claimed == batch->toRead.size()) {
                    m_work.wait(lock);
                    continue;
                }
                const size_t i = size_t(batch->toRead[batch->claimed++]);
                Looked looked = batch->results[i];
                lock.unlock();
                readFile(batch->paths.at(qsizetype(i)), looked);
                lock.lock();
                batch->results[i] = std::move(looked);
                batch->done[i] = true;
                m_result.notify_all();
            }
        });
    }
}

DetailsReader::~DetailsReader()
{
    stopHelpers();
}

void DetailsReader::stopHelpers()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_work.notify_all();
    for (std::thread &helper : m_helpers)
        helper.join();
    m_helpers.clear();
}

DetailsReader::Looked DetailsReader::lookUp(const QByteArray &native)
{
    Looked looked;
    struct stat st = {};
    // A file gone since its folder was read: listed as it is, nothing known.
    if (::stat(native.constData(), &st) != 0)
        return looked;
    looked.known = true;
    looked.key.device = quint64(st.st_dev);
    looked.key.inode = quint64(st.st_ino);
    looked.key.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    looked.key.size = qint64(st.st_size);
    if (m_cache) {
        if (std::optional<TrackInfo> found = m_cache->find(looked.key)) {
            looked.fromCache = true;
            looked.info = std::move(*found);
        }
    }
    return looked;
}

void DetailsReader::readFile(const QByteArray &native, Looked &looked)
{
    looked.info = TrackDetails::read(native, looked.key.size);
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
    auto batch = std::make_shared<Batch>();
    batch->paths = nativePaths;
    batch->results.resize(size_t(nativePaths.size()));
    batch->done.resize(size_t(nativePaths.size()), false);
    batch->toRead.reserve(size_t(nativePaths.size()));
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_batch = batch;
    }
    // Each track not in the cache goes to the helpers as soon as it is
    // known, while the next ones are looked up.
    for (qsizetype i = 0; i < nativePaths.size(); ++i) {
        Looked looked = lookUp(nativePaths.at(i));
        const bool toRead = looked.known && !looked.fromCache;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            batch->results[size_t(i)] = std::move(looked);
            if (toRead)
                batch->toRead.push_back(i);
            else
                batch->done[size_t(i)] = true;
        }
        if (toRead)
            m_work.notify_one();
    }
}

TrackInfo DetailsReader::details(const QByteArray &native)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::shared_ptr<Batch> batch = m_batch;
    if (!batch || batch->taken == batch->paths.size() || batch->paths.at(batch->taken) != native) {
        // Not the track announced next: looked at here and now.
        lock.unlock();
        Looked looked = lookUp(native);
        if (looked.known && !looked.fromCache)
            readFile(native, looked);
        keep(looked);
        return looked.info;
    }
    const size_t i = size_t(batch->taken++);
    while (!batch->done[i]) {
        if (batch->claimed < batch->toRead.size()) {
            // The walk's thread reads a track of the batch rather than wait.
            const size_t j = size_t(batch->toRead[batch->claimed++]);
            Looked looked = batch->results[j];
            lock.unlock();
            readFile(batch->paths.at(qsizetype(j)), looked);
            lock.lock();
            batch->results[j] = std::move(looked);
            batch->done[j] = true;
        } else {
            m_result.wait(lock);
        }
    }
    const Looked looked = std::move(batch->results[i]);
    if (batch->taken == batch->paths.size())
        m_batch.reset();
    lock.unlock();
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
