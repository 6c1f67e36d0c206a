// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/CacheSnapshot.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <tuple>

namespace {

// A writer's batch holds the file for milliseconds; a snapshot waits no
// longer than that for it, and is left empty rather than hold the run up.
constexpr int busyMs = 500;

} // namespace

CacheSnapshot CacheSnapshot::load(const QString &path, size_t maxRows)
{
    CacheSnapshot snapshot;
    sqlite3 *db = nullptr;
    const QByteArray native = QFile::encodeName(path);
    if (sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return snapshot;
    }
    sqlite3_busy_timeout(db, busyMs);
    // The file is read through a mapping, not copied page by page; a row
    // takes some 80 bytes of it, its tags part of that: room is made at once
    // from its size rather than by counting the rows, which reads it twice.
    const qint64 fileBytes = QFileInfo(path).size();
    const QByteArray mapping = "PRAGMA mmap_size = " + QByteArray::number(fileBytes);
    sqlite3_exec(db, mapping.constData(), nullptr, nullptr, nullptr);
    snapshot.m_rows.reserve(std::min(maxRows, size_t(fileBytes / 48)));
    snapshot.m_text.reserve(fileBytes / 2);
    sqlite3_stmt *all = nullptr;
    if (sqlite3_prepare_v2(db, DetailsCache::allRowsSql, -1, &all, nullptr) == SQLITE_OK) {
        int code = SQLITE_ROW;
        while ((code = sqlite3_step(all)) == SQLITE_ROW) {
            if (snapshot.m_rows.size() == maxRows) {
                snapshot.m_complete = false;
                break;
            }
            Row row;
            row.device = quint64(sqlite3_column_int64(all, 0));
            row.inode = quint64(sqlite3_column_int64(all, 1));
            row.changedNs = sqlite3_column_int64(all, 2);
            row.size = sqlite3_column_int64(all, 3);
            row.audioRead = sqlite3_column_int(all, 4) != 0;
            row.durationMs = sqlite3_column_int64(all, 5);
            row.bitRate = sqlite3_column_int(all, 6);
            const auto text = [all](int column) {
                return QByteArrayView(
                    reinterpret_cast<const char *>(sqlite3_column_text(all, column)),
                    sqlite3_column_bytes(all, column));
            };
            const QByteArrayView artist = text(7);
            const QByteArrayView title = text(8);
            const QByteArrayView album = text(9);
            row.textAt = snapshot.m_text.size();
            row.artistBytes = quint32(artist.size());
            row.titleBytes = quint32(title.size());
            row.albumBytes = quint32(album.size());
            snapshot.m_text.append(artist).append(title).append(album);
            snapshot.m_rows.push_back(row);
        }
        // A file damaged or held too long part way: what was read stays
        // true, what was not is looked up in the file, track by track.
        if (code != SQLITE_ROW && code != SQLITE_DONE)
            snapshot.m_complete = false;
    } else if (sqlite3_errcode(db) != SQLITE_ERROR) {
        // SQLITE_ERROR: no table yet, nothing kept. Anything else (busy,
        // damaged) leaves the file to be looked up track by track.
        snapshot.m_complete = false;
    }
    sqlite3_finalize(all);
    sqlite3_close(db);
    // Identities are unsigned; the file orders their bits as signed, which
    // is the same order unless one has its top bit set.
    const auto byIdentity = [](const Row &a, const Row &b) {
        return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
    };
    if (!std::is_sorted(snapshot.m_rows.begin(), snapshot.m_rows.end(), byIdentity))
        std::sort(snapshot.m_rows.begin(), snapshot.m_rows.end(), byIdentity);
    return snapshot;
}

bool CacheSnapshot::find(const TrackKey &key, Hit *hit) const
{
    const auto at = std::lower_bound(
        m_rows.begin(), m_rows.end(), key, [](const Row &row, const TrackKey &k) {
            return std::tie(row.device, row.inode) < std::tie(k.device, k.inode);
        });
    if (at == m_rows.end() || at->device != key.device || at->inode != key.inode
        || at->changedNs != key.changedNs || at->size != key.size)
        return false;
    hit->audioRead = at->audioRead;
    hit->durationMs = at->durationMs;
    hit->bitRate = at->bitRate;
    const char *text = m_text.constData() + at->textAt;
    hit->artist = QByteArrayView(text, at->artistBytes);
    text += at->artistBytes;
    hit->title = QByteArrayView(text, at->titleBytes);
    text += at->titleBytes;
    hit->album = QByteArrayView(text, at->albumBytes);
    return true;
}
