// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FaultSupport.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace Faults;

namespace {

const QStringList tracks {u"a.mp3"_s, u"b.mp3"_s, u"Jazz/c.mp3"_s, u"Jazz/Live/d.mp3"_s};

// Runs sql on the SQLite file at path; false, with SQLite's words, on failure.
bool execute(const QString &path, const QByteArray &sql, QString *error)
{
    sqlite3 *db = nullptr;
    int code
        = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    return code == SQLITE_OK;
}

} // namespace

// The details cache as a user's own mistakes or another program may leave
// it: something else than a file at its path, rows edited by hand. It only
// ever costs time: the run ends, and lists what the tracks themselves say.
class TestCache final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void cacheThatIsNoFile_data();
    void cacheThatIsNoFile();
    void unsoundRowsAreMisses_data();
    void unsoundRowsAreMisses();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The cache file of the runs of home.
    static QString cacheOf(const QString &home)
    {
        return home + u"/.cache/quillorn/details.sqlite"_s;
    }
    Finished list(const QString &home, const QStringList &arguments, const QString &listPath) const
    {
        // Ended at the deadline, a run held up for good shows as crashed.
        return ListCommand(home).run(
            QStringList {u"-t"_s, u"2"_s, u"--text"_s, u"--details"_s, u"--playlist"_s, u"--json"_s}
                + arguments + QStringList {m_source, listPath},
            60000);
    }

    QTemporaryDir m_dir;
    QString m_source;
};

void TestCache::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The cache goes under each run's home.
    qunsetenv("XDG_CACHE_HOME");
    m_source = path(u"source"_s);
    QVERIFY(TestTree::make(m_source, tracks));
}

void TestCache::cacheThatIsNoFile_data()
{
    QTest::addColumn<QString>("what"); // at the cache's path, or its journal's
    QTest::addColumn<bool>("journal");
    // A FIFO would hold the opening up until a writer comes, forever.
    QTest::addRow("FIFO") << u"fifo"_s << false;
    QTest::addRow("FIFO at the journal") << u"fifo"_s << true;
    QTest::addRow("folder") << u"folder"_s << false;
}

void TestCache::cacheThatIsNoFile()
{
    QFETCH(QString, what);
    QFETCH(bool, journal);
    const QString home
        = path(u"no-file-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    const QString cache = cacheOf(home);
    QVERIFY(QDir().mkpath(home + u"/.config"_s));
    QVERIFY(QDir().mkpath(QFileInfo(cache).path()));
    // The list as a run without any cache makes it.
    const QString expectedList = home + u"/expected.txt"_s;
    QCOMPARE(list(home, {}, expectedList).exitCode, 0);
    const QString odd = journal ? cache + u"-journal"_s : cache;
    QFile::remove(odd); // the journal is kept between runs
    if (what == u"fifo"_s)
        QVERIFY(::mkfifo(QFile::encodeName(odd).constData(), 0600) == 0);
    else
        QVERIFY(QDir().mkpath(odd));

    const QString listPath = home + u"/mp3.txt"_s;
    const Finished run = list(home, {u"-j"_s, u"4"_s}, listPath);
    QVERIFY2(!run.crashed, "the run was held up by the cache");
    QCOMPARE(run.exitCode, 0);
    // One warning, which names the file.
    QCOMPARE(run.errText().count(u'\n'), 1);
    QVERIFY2(run.errText().startsWith(u"quillorn-list: warning: "_s + cache), run.err.constData());
    QCOMPARE(TestTree::read(listPath), TestTree::read(expectedList));
    // Not ours: left where it is.
    struct stat info;
    QVERIFY(::lstat(QFile::encodeName(odd).constData(), &info) == 0);
    QCOMPARE(what == u"fifo"_s, S_ISFIFO(info.st_mode));
}

void TestCache::unsoundRowsAreMisses_data()
{
    QTest::addColumn<QByteArray>("edit"); // of every row
    QTest::addColumn<QStringList>("options");

    const QByteArrayList edits {
        "audio = 1, duration = -12345",
        "audio = 1, duration = 9223372036854775807",
        "audio = 1, duration = 4000, bitrate = -128",
        "audio = 1, duration = 4000, bitrate = 9223372036854775807",
        "audio = 7",
        "artist = 'A' || char(10) || '#EXTINF:1,Injected' || char(10) || 'B'",
        "title = 'one' || char(13) || 'two'",
        "album = 'tab' || char(9) || 'bed'",
        "artist = CAST(X'41FF42' AS TEXT)",
        "title = 'A' || char(155) || '2J'",
    };
    const QByteArrayList tags {"negative duration",   "huge duration",    "negative bit rate",
                               "huge bit rate",       "audio flag",       "line ends in the artist",
                               "return in the title", "tab in the album", "artist not UTF-8",
                               "C1 control in the title"};
    Q_ASSERT(edits.size() == tags.size());
    for (qsizetype i = 0; i < edits.size(); ++i) {
        // One job asks the file track by track, more load a snapshot of it.
        for (const char *jobs : {"1", "4"}) {
            QTest::addRow("%s, %s jobs", tags.at(i).constData(), jobs)
                << edits.at(i) << QStringList {u"-j"_s, QString::fromLatin1(jobs)};
            QTest::addRow("%s, %s jobs, links", tags.at(i).constData(), jobs)
                << edits.at(i)
                << QStringList {u"-j"_s, QString::fromLatin1(jobs), u"--links"_s, u"http://h/"_s};
        }
    }
}

// A row no reading could have made is a miss: the track is read from its
// file, the list, the totals, the playlist and the index are what they
// were, and the playlist keeps two lines a track.
void TestCache::unsoundRowsAreMisses()
{
    QFETCH(QByteArray, edit);
    QFETCH(QStringList, options);
    const QString home
        = path(u"rows-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY(QDir().mkpath(home + u"/.config"_s));
    const QString listPath = home + u"/mp3.txt"_s;
    const QString playlistPath = home + u"/mp3.m3u8"_s;
    QCOMPARE(list(home, options, listPath).exitCode, 0);
    const QByteArray expectedList = TestTree::read(listPath);
    const QByteArray expectedPlaylist = TestTree::read(playlistPath);
    const QString indexPath = home + u"/mp3.json"_s;
    const QByteArray expectedIndex = TestTree::read(indexPath);
    QCOMPARE(playlistLinesFault(expectedPlaylist, int(tracks.size())), QString());

    QString error;
    QVERIFY2(execute(cacheOf(home), "UPDATE tracks_v2 SET " + edit, &error), qPrintable(error));
    const Finished run = list(home, QStringList {u"--force"_s} + options, listPath);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.errText(), QString());
    QCOMPARE(TestTree::read(listPath), expectedList);
    const QByteArray playlist = TestTree::read(playlistPath);
    QCOMPARE(playlistLinesFault(playlist, int(tracks.size())), QString());
    QCOMPARE(playlist, expectedPlaylist);
    QCOMPARE(TestTree::read(indexPath), expectedIndex);
}

QTEST_GUILESS_MAIN(TestCache)
#include "tst_cache.moc"
