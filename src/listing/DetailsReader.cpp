// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/DetailsReader.h"

#include "listing/DetailsCache.h"

#include <sys/stat.h>

DetailsReader::DetailsReader(const QString &cachePath)
{
    if (!cachePath.isEmpty())
        m_cache = std::make_unique<DetailsCache>(cachePath);
}

DetailsReader::~DetailsReader() = default;

TrackInfo DetailsReader::details(const QByteArray &native)
{
    struct stat st = {};
    // A file gone since its folder was read: listed as it is, nothing known.
    if (::stat(native.constData(), &st) != 0)
        return TrackInfo();

    TrackKey key;
    key.device = quint64(st.st_dev);
    key.inode = quint64(st.st_ino);
    key.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    key.size = qint64(st.st_size);
    if (m_cache) {
        if (const std::optional<TrackInfo> known = m_cache->find(key)) {
            ++m_cacheHits;
            return *known;
        }
    }
    const TrackInfo info = TrackDetails::read(native, key.size);
    ++m_filesRead;
    if (m_cache)
        m_cache->store(key, info);
    return info;
}

void DetailsReader::finish()
{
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
