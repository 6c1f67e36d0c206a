// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/details/TrackDetails.h"

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;
class QProcessEnvironment;

// What identifies one state of a file: a reading stays true while its
// identity, change time and size are what they were (any write moves the
// change time).
struct TrackKey
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 changedNs = 0;
    qint64 size = 0;
};

// The first trouble a cache met, for one warning: what went wrong, and the
// system's words for it.
struct CacheTrouble
{
    enum class Kind { None, CannotOpen, Rebuilt, CannotRead, CannotWrite };
    Kind kind = Kind::None;
    QString reason;
};

// The track details already read, in an SQLite file shared by every run and
// both programs. It only ever saves time: a file that is missing, damaged,
// locked or not writable makes the run read the tracks instead, and the
// first such trouble is kept for one warning.
class DetailsCache final
{
public:
    // Opens (or creates) the cache file; nothing fails here, whatever the file.
    explicit DetailsCache(const QString &path);
    ~DetailsCache();

    DetailsCache(const DetailsCache &) = delete;
    DetailsCache &operator=(const DetailsCache &) = delete;

    // $XDG_CACHE_HOME/quillorn/details.sqlite, ~/.cache when the variable is
    // unset or not absolute. Empty, for no cache, when HOME is not an
    // absolute path either: a cache at /.cache would be shared by every
    // account without a home.
    static QString defaultPath(const QProcessEnvironment &environment);

    std::optional<TrackInfo> find(const TrackKey &key);
    // Kept in a transaction that is committed every few hundred tracks and
    // at the end, so that a large first run does not sync once per track.
    // Lookups are batched alike.
    void store(const TrackKey &key, const TrackInfo &info);
    // Ends the open batch, committing what store() has kept so far.
    void flush();

    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }
    CacheTrouble trouble() const { return m_trouble; }

    // Whether path, and the journal SQLite keeps beside it, are each a
    // regular file or nothing: anything else (a FIFO, which would hold the
    // opening up for good, a device, a folder) is never opened. The
    // system's words or the kind of file in reason otherwise.
    static bool mayOpen(const QString &path, QString *reason = nullptr);

    // Whether a row read back from the file holds what a reading of a track
    // can give: a duration and a bit rate in their ranges, tags in UTF-8
    // without control characters. Any other row is a miss.
    static bool isSound(qint64 durationMs, qint64 bitRate, qint64 audio, QByteArrayView artist,
                        QByteArrayView title, QByteArrayView album);
    // The longest duration and the highest bit rate taken from the file.
    static constexpr qint64 mostDurationMs = qint64(1000) * 3600 * 1000; // a thousand hours
    static constexpr qint64 mostBitRate = 100000; // kb/s

    // For a reader of the file that keeps no cache of its own: every row as
    // device, inode, changed, size, audio, duration, bit rate, artist,
    // title, album.
    static const char *const allRowsSql;

private:
    bool open(bool retryAfterRemoving);
    bool prepare();
    void close();
    void stopStoring();
    bool begin(const char *sql);
    void endOfStep();
    void note(CacheTrouble::Kind kind, int code);

    QString m_path;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_find = nullptr;
    sqlite3_stmt *m_store = nullptr;
    bool m_writable = true;
    enum class Transaction { None, Read, Write };
    Transaction m_transaction = Transaction::None;
    int m_pending = 0; // steps in the open transaction
    QElapsedTimer m_batchTime;
    CacheTrouble m_trouble;
};
