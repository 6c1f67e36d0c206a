// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/details/DetailsCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The table's name carries its layout and the reading its rows hold: a
// later one takes a new name and drops the one before, instead of
// misreading it. Version 2: lengths counted where no header counts the
// frames, or where frames follow those it counts; every value of a tag.
const char *const createSql = "CREATE TABLE IF NOT EXISTS tracks_v2 ("
                              " device INTEGER NOT NULL, inode INTEGER NOT NULL,"
                              " changed INTEGER NOT NULL, size INTEGER NOT NULL,"
                              " audio INTEGER NOT NULL, duration INTEGER NOT NULL,"
                              " bitrate INTEGER NOT NULL,"
                              " artist TEXT NOT NULL, title TEXT NOT NULL, album TEXT NOT NULL,"
                              " PRIMARY KEY (device, inode)) WITHOUT ROWID;"
                              " DROP TABLE IF EXISTS tracks_v1";
const char *const findSql = "SELECT audio, duration, bitrate, artist, title, album FROM tracks_v2"
                            " WHERE device = ?1 AND inode = ?2 AND changed = ?3 AND size = ?4";
const char *const storeSql = "INSERT OR REPLACE INTO tracks_v2 VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                             "?7, ?8, ?9, ?10)";

constexpr int batch = 500;
constexpr qint64 batchMs = 250;
// Another program committing its batch holds the file for milliseconds; a
// lock held longer than this is not waited for.
constexpr int busyMs = 2000;

// A text column's bytes, true until the statement steps on.
QByteArrayView columnBytes(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QByteArrayView(text, sqlite3_column_bytes(statement, column));
}

QString columnText(sqlite3_stmt *statement, int column)
{
    return QString::fromUtf8(columnBytes(statement, column));
}

void bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void bindKey(sqlite3_stmt *statement, const TrackKey &key)
{
    // Identities are unsigned 64-bit; SQLite keeps their bits in a signed integer.
    sqlite3_bind_int64(statement, 1, sqlite3_int64(key.device));
    sqlite3_bind_int64(statement, 2, sqlite3_int64(key.inode));
    sqlite3_bind_int64(statement, 3, key.changedNs);
    sqlite3_bind_int64(statement, 4, key.size);
}

bool isSoundText(QByteArrayView text)
{
    // Nearly every tag is printable ASCII, sound without a second look:
    // every row of the cache is looked at when it is loaded.
    qsizetype ascii = 0;
    while (ascii < text.size() && uchar(text[ascii]) - 0x20u < 0x5Fu)
        ++ascii;
    // The rest starts at a character's first byte.
    const QByteArrayView rest = text.sliced(ascii);
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const auto c = static_cast<unsigned char>(rest[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
        // U+0080 to U+009F, the C1 controls, as UTF-8.
        if (c == 0xC2 && i + 1 < rest.size() && static_cast<unsigned char>(rest[i + 1]) <= 0x9F)
            return false;
    }
    return rest.isEmpty() || QUtf8StringView(rest).isValidUtf8();
}

bool damaged(int code)
{
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

} // namespace

const char *const DetailsCache::allRowsSql
    = "SELECT device, inode, changed, size, audio, duration, bitrate, artist, title, album"
      " FROM tracks_v2";

DetailsCache::DetailsCache(const QString &path)
    : m_path(path)
{
    open(true);
}

DetailsCache::~DetailsCache()
{
    flush();
    close();
}

QString DetailsCache::defaultPath(const QProcessEnvironment &environment)
{
    QString base = environment.value(u"XDG_CACHE_HOME"_s);
    if (!QDir::isAbsolutePath(base)) {
        const QString home = environment.value(u"HOME"_s);
        if (!QDir::isAbsolutePath(home))
            return QString();
        base = home + u"/.cache"_s;
    }
    return base + u"/quillorn/details.sqlite"_s;
}

bool DetailsCache::mayOpen(const QString &path, QString *reason)
{
    for (const QString &each : {path, QString(path + u"-journal"_s)}) {
        struct stat info;
        if (::stat(QFile::encodeName(each).constData(), &info) != 0) {
            if (errno == ENOENT)
                continue;
            if (reason)
                *reason = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            if (reason)
                *reason = (each == path ? QString() : each + u": "_s) + u"not a regular file"_s;
            return false;
        }
    }
    return true;
}

bool DetailsCache::isSound(qint64 durationMs, qint64 bitRate, qint64 audio, QByteArrayView artist,
                           QByteArrayView title, QByteArrayView album)
{
    return durationMs >= 0 && durationMs <= mostDurationMs && bitRate >= 0
        && bitRate <= mostBitRate && (audio == 0 || audio == 1) && isSoundText(artist)
        && isSoundText(title) && isSoundText(album);
}

bool DetailsCache::open(bool retryAfterRemoving)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Anything but a file at the path is never opened, nor removed: it is
    // not ours. The run reads the tracks instead.
    QString reason;
    if (!mayOpen(m_path, &reason)) {
        if (m_trouble.kind == CacheTrouble::Kind::None)
            m_trouble = CacheTrouble {CacheTrouble::Kind::CannotOpen, reason};
        return false;
    }
    const QByteArray native = QFile::encodeName(m_path);
    int code = sqlite3_open_v2(native.constData(), &m_db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                               nullptr);
    if (code != SQLITE_OK) {
        // A file that cannot be written may still be read.
        close();
        code = sqlite3_open_v2(native.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        m_writable = false;
        if (code != SQLITE_OK) {
            note(CacheTrouble::Kind::CannotOpen, code);
            close();
            return false;
        }
    }
    sqlite3_busy_timeout(m_db, busyMs);
    // What is lost in a crash of the system is only time: such a file is
    // found damaged and made anew. A journal on disk still keeps a program
    // killed in a commit from damaging it, and is kept between commits
    // rather than made and removed for each.
    sqlite3_exec(m_db, "PRAGMA synchronous = OFF; PRAGMA journal_mode = TRUNCATE", nullptr, nullptr,
                 nullptr);
    code = sqlite3_exec(m_db, createSql, nullptr, nullptr, nullptr);
    if (code == SQLITE_READONLY) {
        m_writable = false;
        code = SQLITE_OK;
    }
    if (code == SQLITE_OK && prepare())
        return true;
    if (code == SQLITE_OK)
        code = sqlite3_errcode(m_db);

    // A damaged file holds nothing worth keeping: it is made anew, once.
    if (damaged(code) && retryAfterRemoving && m_writable) {
        close();
        if (QFile::remove(m_path) && open(false)) {
            note(CacheTrouble::Kind::Rebuilt, code);
            return true;
        }
    }
    note(CacheTrouble::Kind::CannotOpen, code);
    close();
    return false;
}

bool DetailsCache::prepare()
{
    if (sqlite3_prepare_v2(m_db, findSql, -1, &m_find, nullptr) != SQLITE_OK)
        return false;
    return !m_writable || sqlite3_prepare_v2(m_db, storeSql, -1, &m_store, nullptr) == SQLITE_OK;
}

void DetailsCache::close()
{
    sqlite3_finalize(m_find);
    sqlite3_finalize(m_store);
    m_find = nullptr;
    m_store = nullptr;
    sqlite3_close(m_db);
    m_db = nullptr;
}

void DetailsCache::note(CacheTrouble::Kind kind, int code)
{
    if (m_trouble.kind != CacheTrouble::Kind::None)
        return;
    m_trouble.kind = kind;
    m_trouble.reason = QString::fromUtf8(sqlite3_errstr(code));
}

std::optional<TrackInfo> DetailsCache::find(const TrackKey &key)
{
    if (!m_find)
        return std::nullopt;
    // A lookup outside a transaction takes and drops the file's lock and
    // checks its journal: a dozen system calls. Lookups go in batches.
    if (m_transaction == Transaction::None && begin("BEGIN"))
        m_transaction = Transaction::Read;
    bindKey(m_find, key);
    std::optional<TrackInfo> found;
    const int code = sqlite3_step(m_find);
    if (code == SQLITE_ROW
        && isSound(sqlite3_column_int64(m_find, 1), sqlite3_column_int64(m_find, 2),
                   sqlite3_column_int64(m_find, 0), columnBytes(m_find, 3),
                   columnBytes(m_find, 4), columnBytes(m_find, 5))) {
        TrackInfo info;
        info.size = key.size;
        info.audioRead = sqlite3_column_int(m_find, 0) != 0;
        info.durationMs = sqlite3_column_int64(m_find, 1);
        info.bitRate = sqlite3_column_int(m_find, 2);
        info.artist = columnText(m_find, 3);
        info.title = columnText(m_find, 4);
        info.album = columnText(m_find, 5);
        found = info;
    } else if (code != SQLITE_DONE && code != SQLITE_ROW) {
        note(CacheTrouble::Kind::CannotRead, code);
    }
    sqlite3_reset(m_find);
    endOfStep();
    return found;
}

void DetailsCache::store(const TrackKey &key, const TrackInfo &info)
{
    if (!m_store)
        return;
    // A reading transaction is not turned into a writing one: that could
    // wait for the other program while holding what it waits for.
    if (m_transaction == Transaction::Read)
        flush();
    if (m_transaction == Transaction::None) {
        // Taken at once rather than on the first write: a program waiting
        // for it then holds nothing that the other program's commit needs.
        const int code = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) {
            note(CacheTrouble::Kind::CannotWrite, code);
            stopStoring();
            return;
        }
        m_transaction = Transaction::Write;
        m_batchTime.start();
    }
    bindKey(m_store, key);
    sqlite3_bind_int(m_store, 5, info.audioRead ? 1 : 0);
    sqlite3_bind_int64(m_store, 6, info.durationMs);
    sqlite3_bind_int(m_store, 7, info.bitRate);
    bindText(m_store, 8, info.artist);
    bindText(m_store, 9, info.title);
    bindText(m_store, 10, info.album);
    const int code = sqlite3_step(m_store);
    sqlite3_reset(m_store);
    if (code != SQLITE_DONE) {
        note(CacheTrouble::Kind::CannotWrite, code);
        flush();
        stopStoring();
        return;
    }
    endOfStep();
}

bool DetailsCache::begin(const char *sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    m_batchTime.start();
    return true;
}

void DetailsCache::endOfStep()
{
    // A batch is bounded in steps and in time, so that the other program's
    // wait for the file stays short.
    if (m_transaction != Transaction::None
        && (++m_pending >= batch || m_batchTime.elapsed() >= batchMs))
        flush();
}

void DetailsCache::stopStoring()
{
    // Nothing more is tried this run: each try could wait for a lock.
    sqlite3_finalize(m_store);
    m_store = nullptr;
}

void DetailsCache::flush()
{
    if (m_transaction == Transaction::None || !m_db)
        return;
    const bool writing = m_transaction == Transaction::Write;
    m_transaction = Transaction::None;
    m_pending = 0;
    const int code = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        if (writing)
            note(CacheTrouble::Kind::CannotWrite, code);
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}
