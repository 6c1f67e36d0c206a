// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/DetailsCache.h"
#include "listing/TrackDetails.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The details of the tracks of one run: from the cache while a file is as it
// was when read, else from the file itself (and then kept).
class DetailsReader final
{
public:
    // An empty cachePath reads every track from its file.
    explicit DetailsReader(const QString &cachePath);
    ~DetailsReader();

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
    std::unique_ptr<DetailsCache> m_cache;
    int m_filesRead = 0;
    int m_cacheHits = 0;
};
