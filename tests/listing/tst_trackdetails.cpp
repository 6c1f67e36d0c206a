// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/DamagedStores.h"
#include "support/FakeViews.h"
#include "support/FaultSupport.h"
#include "support/Mp3Files.h"
#include "support/TestJobs.h"
#include "support/TestTree.h"

#include "listing/details/CacheSnapshot.h"
#include "listing/details/DetailsCache.h"
#include "listing/details/DetailsReader.h"
#include "listing/format/ListFormat.h"
#include "listing/ListRun.h"
#include "listing/MainFormState.h"
#include "listing/ProgramInfo.h"
#include "listing/details/TrackDetails.h"
#include "listing/details/TrackFormat.h"

#include "core/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Gives the inode's change time in nanoseconds since the epoch, so 2 s and 5 ns come out as
// 2'000'000'005; -1 when stat() fails. The tests use the change time and not the modification time
// because any write to the file moves it on and no program can set it back by the usual calls.
qint64 changeTime(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The seconds are widened before they are multiplied, so the product is a 64-bit one whatever
    // the width of time_t.
    return qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

// The snapshot loaded by the tasks of a pool of threads, as a run of several
// jobs loads it, waited for here.
CacheSnapshot loadShared(const QString &path, size_t maxRows, int threads)
{
    // The tasks hold references to this pool and to the two variables below it, so the function
    // must not return before the last task has let go of them; the wait at the end sees to that.
    WorkPool pool(threads);
    std::optional<CacheSnapshot> loaded;
    int tasks = 0;
    // Counts each task under the mutex before it is queued. Counted later, the waiter could find
    // no tasks while one was still on its way.
    const auto post = [&](WorkPool::Task task) {
        std::unique_lock<std::mutex> lock(pool.mutex());
        ++tasks;
        // The task is captured by value because the parameter is gone once post returns; the rest
        // lives in loadShared() and is captured by reference.
        pool.postLocked([&, task] {
            // Run without the mutex held: a task may post others or hand in the snapshot, and both
            // of those lock the same mutex, which cannot be locked twice by one thread.
            task();
            std::unique_lock<std::mutex> ended(pool.mutex());
            // The count changes under the mutex and before handedIn(), so that the waiter's
            // condition, when looked at again, sees the new figure.
            --tasks;
            pool.handedIn();
            pool.release(ended);
        });
        pool.release(lock);
    };
    // The callback stores the snapshot under the mutex, since the thread waiting below reads it
    // there.
    CacheSnapshot::loadOn(pool, path, maxRows, post, [&](CacheSnapshot &&snapshot) {
        std::unique_lock<std::mutex> lock(pool.mutex());
        loaded.emplace(std::move(snapshot));
        pool.handedIn();
        pool.release(lock);
    });
    // Declared after the pool, so the mutex is unlocked before the pool is destroyed.
    std::unique_lock<std::mutex> lock(pool.mutex());
    // Having the snapshot is not enough: the task that handed it in still has to lower the count
    // and touch the pool. Returning at that point would leave it with references to variables that
    // are gone.
    pool.waitUntil(lock, [&] { return loaded && tasks == 0; });
    // The move is spelled out because what the optional holds is not a local variable of its own,
    // so it would not be moved from by itself.
    return std::move(*loaded);
}

// Taken from the program, so the expected footers follow when the page changes.
const QString address = ProgramInfo::downloadPage;

// The lists end their lines with CRLF on this platform too, and the tests compare them byte for
// byte. The second literal needs no prefix of its own: adjacent literals are joined and take the
// first one's.
const QString textHead = u"List created by QUOR v1.50.1012\r\n\r\n#########\r\n# FILES #\r\n"
                         "#########\r\n\r\n"_s;
// Starts with the line end of the line before it and an empty line, so whatever stands in front of
// it is written without a line end. It reads address, and so must stay below it: constants of one
// file are set up in the order they are written.
const QString textFoot = u"\r\n\r\nDownload Quillorn Build v1.50.1012 @ "_s + address;

// The samples' figures as lame 3.100 encodes them: tags, where there are
// any, TAB-separated after the size.
const QStringList textDetails {
    u"\t0:05\t128 kb/s\t81.1 kB"_s,
    u"\t1:05\t32 kb/s\t260.2 kB"_s,
    u"\t0:02\t96 kb/s\t24.9 kB\tArtist One\tSong One"_s,
    u"\t0:02\t64 kb/s\t16.7 kB\tArtist Two\tSong Two"_s,
    u"\t0:01\t128 kb/s\t17.3 kB\tCaf\u00e9 & <Friends>\tSay \"Hi\" 'now' \u2013 \u00e9t\u00e9"_s,
    u"\t\u2013\t\u2013\t30.0 kB"_s,
    u"\t\u2013\t\u2013\t0 B"_s,
};
// Paired by index with textDetails: a sample added to one needs its line at the same place in the
// other. The letters in front keep the names in the order the list sorts them.
const QStringList stems {u"a cbr"_s,      u"b vbr"_s,       u"c id3v1"_s, u"d id3v2"_s,
                         u"e odd tags"_s, u"f truncated"_s, u"g zero"_s};

QString textList()
{
    // Builds the list of the seven samples by joining each name with its details, head first and
    // totals last.
    QString out = textHead;
    for (int i = 0; i < stems.size(); ++i)
        out += stems.at(i) + textDetails.at(i) + u"\r\n"_s;
    // The totals are those of the lines above: 5 + 65 + 2 + 2 + 1 seconds make 75, or 1:15, the
    // two tracks without readable audio adding no time but still counting as tracks. Their sizes
    // do count: 81.1 + 260.2 + 24.9 + 16.7 + 17.3 + 30.0 + 0 make 430.2 kB.
    return out + u"\r\n7 tracks, 1:15, 430.2 kB"_s + textFoot;
}

QString textListWithLinksAndFolders()
{
    // The same tracks with links and one folder below, as the test on details and totals lays them
    // out.
    QString out = textHead;
    // Spaces are all that needs encoding in these stems, so "a cbr" becomes "a%20cbr". The stem is
    // copied first because replace() changes the string it is called on, and the list is constant.
    for (int i = 0; i < stems.size(); ++i)
        out += u"<a href=\"http://example.org/music/"_s
            + QString(stems.at(i)).replace(u" "_s, u"%20"_s) + u".mp3\" > "_s + stems.at(i)
            + u"</a>"_s + textDetails.at(i) + u"\r\n"_s;
    // The folder holds a second copy of "a cbr", so the totals grow by one track, 5 seconds and
    // 81.1 kB: 1:15 becomes 1:20 and 430.2 kB becomes 511.3 kB. The ampersand of the folder's name
    // stays as it is, both in the plain heading and in the link.
    return out
        + u"\r\n##############\r\n# DIRECTORIES #\r\n##############\r\n\r\n\tLive & Loud\r\n"
          "<a href=\"http://example.org/music/Live%20&%20Loud/a%20cbr.mp3\" > a cbr</a>"_s
        + textDetails.at(0) + u"\r\n\r\n8 tracks, 1:20, 511.3 kB"_s + textFoot;
}

// In HTML, one <small> after the link, tag texts escaped, French units.
const QString htmlFrench
    = u"<html><head><meta charset=\"utf-8\"><title>Tracks</title><meta name=\"GENERATOR\" "
      u"content=\"OSK QUOR "
      "v1.42.1011\"></head><p align=\"center\"><big>Liste g\u00e9n\u00e9r\u00e9e par QUOR "
      "v1.50.1012</p></big></p><hr><p align=\"center\"><big>FICHIERS</big></p><hr><big>"
      "<br><a href=\"http://example.org/music/a%20cbr.mp3\" > a cbr</a> "
      "<small>0:05 \u00b7 128 kb/s \u00b7 81,1 ko</small>"
      "<br><a href=\"http://example.org/music/b%20vbr.mp3\" > b vbr</a> "
      "<small>1:05 \u00b7 32 kb/s \u00b7 260,2 ko</small>"
      "<br><a href=\"http://example.org/music/c%20id3v1.mp3\" > c id3v1</a> "
      "<small>0:02 \u00b7 96 kb/s \u00b7 24,9 ko \u00b7 Artist One \u2013 Song One</small>"
      "<br><a href=\"http://example.org/music/d%20id3v2.mp3\" > d id3v2</a> "
      "<small>0:02 \u00b7 64 kb/s \u00b7 16,7 ko \u00b7 Artist Two \u2013 Song Two</small>"
      "<br><a href=\"http://example.org/music/e%20odd%20tags.mp3\" > e odd tags</a> "
      "<small>0:01 \u00b7 128 kb/s \u00b7 17,3 ko \u00b7 Caf\u00e9 &amp; &lt;Friends&gt; \u2013 "
      "Say &quot;Hi&quot; 'now' \u2013 \u00e9t\u00e9</small>"
      "<br><a href=\"http://example.org/music/f%20truncated.mp3\" > f truncated</a> "
      "<small>\u2013 \u00b7 \u2013 \u00b7 30,0 ko</small>"
      "<br><a href=\"http://example.org/music/g%20zero.mp3\" > g zero</a> "
      "<small>\u2013 \u00b7 \u2013 \u00b7 0 o</small>"
      "<p><small>7 morceaux, 1:15, 430,2 ko</small></p>"
      "\r\n\r\n<p>&nbsp;</p><hr><p align=\"center\">T\u00e9l\u00e9chargez Quillorn Build "
      "v1.50.1012 sur le <a href=\""_s
    + address + u"\">"_s + address + u"</a></p>"_s;

// Names alone, without a line of totals; the last name has no line end because textFoot brings it.
// It must stay below textHead and textFoot, which it joins when the constants are set up.
const QString textWithoutDetails = textHead
    + u"a cbr\r\nb vbr\r\nc id3v1\r\nd id3v2\r\ne odd tags\r\nf truncated\r\ng zero"_s + textFoot;

} // namespace

// Each track's duration, bit rate, size and tags after its name, their
// totals, and the cache that spares a rerun the reading.
class TestTrackDetails final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name. This one runs once before all others, init() before each
    // row of each test, and a slot ending in _data fills the table of rows for the test whose name
    // it extends.
    void initTestCase();
    void init();

    void durations_data();
    void durations();
    void sizes_data();
    void sizes();
    void suffixBytesAreTheSuffixEncoded_data();
    void suffixBytesAreTheSuffixEncoded();
    void readsEveryKind();
    void durationsWithoutTrustedHeader_data();
    void durationsWithoutTrustedHeader();
    void tagValuesJoined();
    void plainReadingIsTagLibs_data();
    void plainReadingIsTagLibs();
    void oversizedTagsHeldToTheCap();
    void rowsOfTheEarlierReadingAreDropped();
    void listsDetailsAndTotals_data();
    void listsDetailsAndTotals();
    void detailsOffLeaveTheListAsItWas();
    void rerunReadsOnlyChangedTracks_data();
    void rerunReadsOnlyChangedTracks();
    void sameSizeTagEditIsReadAgain_data();
    void sameSizeTagEditIsReadAgain();
    void manyFoldersListAlikeForAnyJobs_data();
    void manyFoldersListAlikeForAnyJobs();
    void troubledCacheLeavesTheRunCorrect_data();
    void troubledCacheLeavesTheRunCorrect();
    void snapshotOfPartOfTheCache();
    void largeSnapshotReadInRanges_data();
    void largeSnapshotReadInRanges();

private:
    // jobs: the walk's threads; more than one reads a folder's tracks ahead
    // (with the jobs the environment asks for, when it does).
    QByteArray runOnce(MainFormState state, const QString &cachePath, RunOutcome *outcome = nullptr,
                       int jobs = 1, bool showsEntries = true);

    // Encoded once for the whole class, as encoding is slow, and only copied from afterwards;
    // tests change their copies, not these.
    QTemporaryDir m_samples;
    // Replaced before each test and each row, so no cache, list or changed track is carried over
    // from one to the next.
    std::unique_ptr<QTemporaryDir> m_tmp;
    // The folder that is listed. It lies inside m_tmp beside the cache and the written lists, so
    // that these do not turn up in the listing.
    QString m_source;
};

// Without the encoder the whole class is skipped, even the tests of formatting alone, because
// init() copies the encoded samples before every one of them.
void TestTrackDetails::initTestCase()
{
    // A text that is not empty is the reason the samples cannot be made, and is shown as the
    // reason for skipping.
    const QString missing = Mp3Files::unavailable();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    QString error;
    QVERIFY2(Mp3Files::makeSamples(m_samples.path(), &error), qPrintable(error));
}

// Gives each test its own copies of the samples, with inodes and change times of their own, which
// the cache tells tracks by.
void TestTrackDetails::init()
{
    // The new folder is made before the old one is let go, whose destructor then removes it with
    // all it holds.
    m_tmp = std::make_unique<QTemporaryDir>();
    m_source = m_tmp->filePath(u"Music"_s);
    QVERIFY(QDir().mkpath(m_source));
    // runOnce() writes its lists here.
    QVERIFY(QDir().mkpath(m_tmp->filePath(u"www"_s)));
    for (const Mp3Files::Sample &sample : Mp3Files::samples())
        QVERIFY(QFile::copy(m_samples.filePath(sample.name), m_source + u'/' + sample.name));
}

// Makes one list as the program would and returns its bytes. The state is taken by value, so what
// is set on it here does not reach the caller's, who may use it for the next run. The caller's
// cache path decides whether a run starts afresh or finds what an earlier one kept.
QByteArray TestTrackDetails::runOnce(MainFormState state, const QString &cachePath,
                                     RunOutcome *outcome, int jobs, bool showsEntries)
{
    FakeViews views(m_source);
    views.showsEntries = showsEntries;
    // One job is passed on as it is, since tests rely on the walk reading alone; only greater
    // numbers go through TestJobs.
    views.disk()->dir.setJobs(jobs == 1 ? 1 : TestJobs::many(jobs));
    views.destination = m_tmp->filePath(u"www"_s);
    views.name = state.HTMLsupply ? u"mp3.htm"_s : u"mp3.txt"_s;
    views.title = u"Tracks"_s;
    views.recordStatus = false;
    state.AutoUpdate = true; // no questions, no boxes
    const QString listPath = views.destination + u'/' + views.name;
    // The list of the run before is removed, or a run that wrote nothing would be judged by the
    // old one.
    QFile::remove(listPath);
    const RunOutcome result = runList(state, views, cachePath);
    if (outcome)
        *outcome = result;
    return TestTree::read(listPath);
}

// Minutes stand without a leading zero until there are hours, seconds have two digits in every
// row, and from an hour on the minutes have two as well.
void TestTrackDetails::durations_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::addRow("none") << qint64(0) << u"0:00"_s;
    QTest::addRow("seconds") << qint64(9) << u"0:09"_s;
    QTest::addRow("a minute") << qint64(60) << u"1:00"_s;
    QTest::addRow("last below an hour") << qint64(3599) << u"59:59"_s;
    QTest::addRow("an hour") << qint64(3600) << u"1:00:00"_s;
    // 36061 is 10 x 3600 + 61, so ten hours, one minute and one second.
    QTest::addRow("hours") << qint64(36061) << u"10:01:01"_s;
    // 360005 seconds: the hours go on counting past 24 and do not turn into days.
    QTest::addRow("days") << qint64(100 * 3600 + 5) << u"100:00:05"_s;
}

void TestTrackDetails::durations()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);
    QCOMPARE(TrackFormat::duration(seconds), expected);
}

// Units go by thousands and show one decimal, except plain bytes, which show none. French differs
// in the decimal comma and in the unit's letters.
void TestTrackDetails::sizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("french");
    QTest::addRow("empty") << qint64(0) << u"0 B"_s << u"0 o"_s;
    QTest::addRow("bytes") << qint64(999) << u"999 B"_s << u"999 o"_s;
    QTest::addRow("a kilobyte") << qint64(1000) << u"1.0 kB"_s << u"1,0 ko"_s;
    QTest::addRow("rounded down") << qint64(1049) << u"1.0 kB"_s << u"1,0 ko"_s;
    // 1050 bytes are 1.05 kB, exactly half way, and go up to 1.1; one byte less gives the 1.0 of
    // the row above.
    QTest::addRow("rounded half up") << qint64(1050) << u"1.1 kB"_s << u"1,1 ko"_s;
    QTest::addRow("megabytes") << qint64(8'600'000) << u"8.6 MB"_s << u"8,6 Mo"_s;
    // 999.95 kB would round to 1000.0 kB. The unit must be chosen with the rounding in mind, so
    // that 1.0 MB is shown instead.
    QTest::addRow("rounds into the next unit") << qint64(999'950) << u"1.0 MB"_s << u"1,0 Mo"_s;
    // One byte less rounds to 999.9 and stays in kilobytes.
    QTest::addRow("just below") << qint64(999'949) << u"999.9 kB"_s << u"999,9 ko"_s;
    QTest::addRow("gigabytes") << qint64(12'345'678'901) << u"12.3 GB"_s << u"12,3 Go"_s;
    QTest::addRow("terabytes") << qint64(4'000'000'000'000) << u"4.0 TB"_s << u"4,0 To"_s;
}

void TestTrackDetails::sizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, english);
    QFETCH(QString, french);
    QCOMPARE(TrackFormat::size(bytes, false), english);
    QCOMPARE(TrackFormat::size(bytes, true), french);
}

void TestTrackDetails::suffixBytesAreTheSuffixEncoded_data()
{
    // The bytes the details' threads make for each track, against the text
    // of the same details encoded: figures of every width, each case of
    // tags, and tag bytes that are not plain UTF-8, which the text decodes
    // as it can.
    QTest::addColumn<qint64>("size");
    // When false, the figures for duration and bit rate stand for nothing and the text shows
    // dashes in their place.
    QTest::addColumn<bool>("audio");
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<QByteArray>("artist");
    QTest::addColumn<QByteArray>("title");
    QTest::addRow("no tags") << qint64(81'100) << true << qint64(5'400) << QByteArray()
                             << QByteArray();
    QTest::addRow("both tags") << qint64(999) << true << qint64(65'000) << QByteArray("A")
                               << QByteArray("T");
    // 3599.4 seconds, just short of the hour, so the duration still has only two parts; the next
    // row is exactly an hour and has three.
    QTest::addRow("artist alone") << qint64(1'050) << true << qint64(3'599'400)
                                  << QByteArray("A") << QByteArray();
    QTest::addRow("title alone") << qint64(12'345'678'901) << true << qint64(3'600'000)
                                 << QByteArray() << QByteArray("T");
    // 360061 seconds are 100 hours, 1 minute and 1 second: the widest duration of the table.
    QTest::addRow("hours") << qint64(4'000'000'000'000) << true << qint64(360'061'000)
                           << QByteArray("x") << QByteArray("y");
    QTest::addRow("unreadable audio") << qint64(0) << false << qint64(0) << QByteArray("A")
                                      << QByteArray();
    // The characters that HTML needs escaped, in both tags; in plain text they must pass
    // unchanged.
    QTest::addRow("specials") << qint64(8'600'000) << true << qint64(1'000)
                              << QByteArray("<Tom> & \"Jerry\"") << QByteArray("'a' > b");
    // The last character lies beyond 16 bits: four bytes in UTF-8, but a pair of surrogates in a
    // QString, so both ways must come to the same four bytes.
    QTest::addRow("not ASCII") << qint64(17'300) << true << qint64(1'000)
                               << u"Caf\u00e9 & <Friends>"_s.toUtf8()
                               << u"\u00e9t\u00e9 \U0001F3B5"_s.toUtf8();
    // The artist is Latin-1, where E9 is a whole letter but in UTF-8 opens a sequence that "t"
    // cannot continue. The title ends in the middle of a two-byte sequence.
    QTest::addRow("not UTF-8") << qint64(1) << true << qint64(1'000) << QByteArray("\xE9t\xE9 &")
                               << QByteArray("Caf\xC3");
    // ED A0 80 would be half a surrogate pair and C0 AF a slash written too long; UTF-8 allows
    // neither. The "<" right after the bad bytes must still be escaped in HTML.
    QTest::addRow("surrogate, overlong") << qint64(1) << true << qint64(1'000)
                                         << QByteArray("\xED\xA0\x80<") << QByteArray("\xC0\xAF");
    // EF BB BF is the byte order mark, here at the start of one tag and at the end of the other,
    // since a decoder may treat it differently at the start. EF BF BE is U+FFFE, well formed
    // though it is no character.
    QTest::addRow("byte order mark, noncharacter")
        << qint64(1) << true << qint64(1'000) << QByteArray("\xEF\xBB\xBF\"B\" & co")
        << QByteArray("\xEF\xBF\xBE\xEF\xBB\xBF");
}

// Tries each row as text and as HTML, in both languages. The texts in info are decoded from the
// same bytes that are handed over raw, so the two ways start from one source and must end in the
// same bytes.
void TestTrackDetails::suffixBytesAreTheSuffixEncoded()
{
    QFETCH(qint64, size);
    QFETCH(bool, audio);
    QFETCH(qint64, durationMs);
    QFETCH(QByteArray, artist);
    QFETCH(QByteArray, title);
    TrackInfo info;
    info.size = size;
    info.audioRead = audio;
    info.durationMs = durationMs;
    info.bitRate = audio ? 320 : 0;
    info.artist = QString::fromUtf8(artist);
    info.title = QString::fromUtf8(title);
    for (const bool html : {false, true}) {
        for (const int language : {0, 1}) {
            MainFormState state;
            state.HTMLsupply = html;
            state.QUOlangue = language;
            // Something is in the buffer already, to show that append() adds behind it and does
            // not start over.
            QByteArray bytes = "kept";
            TrackFormat::SuffixBytes(state).append(bytes, info, artist, title);
            QCOMPARE(bytes, "kept" + ListFormat::encode(TrackFormat::detailsSuffix(state, info)));
        }
    }
}

void TestTrackDetails::readsEveryKind()
{
    // What is expected of one sample; without readable audio the duration and bit rate are 0.
    struct Read
    {
        bool audio;
        qint64 durationMs;
        int bitRate;
        QString artist, title, album;
    };
    // ID3v1 and ID3v2 alike; a constant rate as encoded (not the average
    // over the header frame), a variable one as its average; a stream cut
    // short has no trustworthy length, an empty file none at all.
    const QVector<Read> expected {
        {true, 5042, 128, {}, {}, {}},
        {true, 65045, 32, {}, {}, {}},
        {true, 2038, 96, u"Artist One"_s, u"Song One"_s, u"Album One"_s},
        {true, 2038, 64, u"Artist Two"_s, u"Song Two"_s, u"Album Two"_s},
        {true, 1045, 128, u"Caf\u00e9 & <Friends>"_s, u"Say \"Hi\" 'now' \u2013 \u00e9t\u00e9"_s,
         u"L'\u00c9t\u00e9 <1>"_s},
        {false, 0, 0, {}, {}, {}},
        {false, 0, 0, {}, {}, {}},
    };
    const QVector<Mp3Files::Sample> samples = Mp3Files::samples();
    // Samples and expectations are matched by index, so their numbers are compared first; a sample
    // added without its expectation stops here and not at a wrong index.
    QCOMPARE(samples.size(), expected.size());
    for (int i = 0; i < samples.size(); ++i) {
        const QString path = m_source + u'/' + samples.at(i).name;
        const qint64 size = QFileInfo(path).size();
        const TrackInfo info = TrackDetails::read(QFile::encodeName(path), size);
        const Read &e = expected.at(i);
        // Kept in a variable of its own because the pointer below points into it and is used to
        // the end of the turn.
        const QByteArray whatBytes = samples.at(i).name.toUtf8();
        const char *what = whatBytes.constData();
        QVERIFY2(info.size == size, what);
        QVERIFY2(info.audioRead == e.audio, what);
        QVERIFY2(info.durationMs == e.durationMs, what);
        QVERIFY2(info.bitRate == e.bitRate, what);
        QVERIFY2(info.artist == e.artist && info.title == e.title && info.album == e.album, what);
    }
    // A text file named .mp3 is no track: its size alone is known.
    const QString text = m_source + u"/notes.mp3"_s;
    QVERIFY(TestTree::write(text, "these are not frames\n"));
    // 21 is the length of the line just written, line end included. The size comes from the
    // caller, so it is known even when nothing in the file can be read.
    const TrackInfo notes = TrackDetails::read(QFile::encodeName(text), 21);
    QVERIFY(!notes.audioRead);
    QCOMPARE(notes.size, qint64(21));
}

// Each row makes a track whose length cannot simply be taken from a header: lame's -t leaves the
// header frame out, and joining copies makes the first one's count too small.
void TestTrackDetails::durationsWithoutTrustedHeader_data()
{
    // Tone seconds, or silence then noise; the copies joined end to end.
    QTest::addColumn<int>("toneSeconds");
    QTest::addColumn<int>("silentSeconds");
    QTest::addColumn<int>("noisySeconds");
    QTest::addColumn<QStringList>("lame");
    QTest::addColumn<int>("copies");
    QTest::addRow("cbr, no info header") << 12 << 0 << 0 << QStringList {u"-b"_s, u"128"_s, u"-t"_s} << 1;
    // One second of silence, then 29 of noise: with a variable rate the first frames are much
    // smaller than the rest, so a length estimated from the start alone would come out far too
    // long.
    QTest::addRow("vbr, no xing, silence then noise")
        << 0 << 1 << 29 << QStringList {u"-V"_s, u"0"_s, u"-t"_s} << 1;
    QTest::addRow("abr, no xing, silence then noise")
        << 0 << 1 << 29 << QStringList {u"--abr"_s, u"160"_s, u"-t"_s} << 1;
    // At 22.05 kHz the frames are those of MPEG 2, with 576 samples each and not 1152, which the
    // counting has to allow for.
    QTest::addRow("vbr, no xing, mpeg 2")
        << 0 << 1 << 19 << QStringList {u"--resample"_s, u"22.05"_s, u"-V"_s, u"2"_s, u"-t"_s} << 1;
    // The first copy's header tells of 12 seconds, but 24 are there.
    QTest::addRow("joined cbr") << 12 << 0 << 0 << QStringList {u"-b"_s, u"128"_s} << 2;
    QTest::addRow("joined cbr, no info header")
        << 12 << 0 << 0 << QStringList {u"-b"_s, u"128"_s, u"-t"_s} << 2;
    QTest::addRow("joined vbr") << 0 << 1 << 19 << QStringList {u"-V"_s, u"2"_s} << 2;
    QTest::addRow("joined vbr, no xing") << 0 << 1 << 19 << QStringList {u"-V"_s, u"2"_s, u"-t"_s} << 3;
}

namespace {

// What a full decode by ffmpeg finds the track's length to be, in
// milliseconds; -1 without ffmpeg.
qint64 decodedMs(const QString &path)
{
    if (QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty())
        return -1;
    QProcess ffmpeg;
    // ffmpeg reports its progress on standard error, so both channels are read as one.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    // Decodes everything and throws the sound away; -nostdin keeps ffmpeg from waiting for keys.
    ffmpeg.start(u"ffmpeg"_s, {u"-nostdin"_s, u"-i"_s, path, u"-f"_s, u"null"_s, u"-"_s});
    if (!ffmpeg.waitForFinished(60000))
        return -1;
    const QString out = QString::fromLocal8Bit(ffmpeg.readAll());
    // Progress is reported again and again as the decoding goes on; the last report is the one for
    // the whole track.
    const qsizetype at = out.lastIndexOf(u"time="_s);
    if (at < 0)
        return -1;
    // Skips the five characters of "time=" and takes the eleven of a time such as 00:00:12.50,
    // which becomes 12500. Anything that does not fall into three parts counts as no answer.
    const QStringList hms = out.mid(at + 5, 11).split(u':');
    if (hms.size() != 3)
        return -1;
    return qint64((hms[0].toInt() * 3600 + hms[1].toInt() * 60 + hms[2].toDouble()) * 1000);
}

} // namespace

// Checks the length and bit rate against what was put into the track, and, where ffmpeg is
// installed, against a full decode as well.
void TestTrackDetails::durationsWithoutTrustedHeader()
{
    QFETCH(int, toneSeconds);
    QFETCH(int, silentSeconds);
    QFETCH(int, noisySeconds);
    QFETCH(QStringList, lame);
    QFETCH(int, copies);
    const QString part = m_tmp->filePath(u"part.mp3"_s);
    QString error;
    // A row with tone seconds is a steady tone; in the other rows they are 0 and silence and noise
    // are used.
    const QByteArray wav = toneSeconds > 0 ? Mp3Files::toneWav(toneSeconds)
                                           : Mp3Files::silenceThenNoiseWav(silentSeconds, noisySeconds);
    QVERIFY2(Mp3Files::encodeWav(part, wav, lame, &error), qPrintable(error));
    const QByteArray once = TestTree::read(part);
    const QString path = m_tmp->filePath(u"track.mp3"_s);
    // Joined byte for byte, with any header frame of each copy left in the middle of the stream.
    QVERIFY(TestTree::write(path, once.repeated(copies)));

    const qint64 size = QFileInfo(path).size();
    const TrackInfo info = TrackDetails::read(QFile::encodeName(path), size);
    QVERIFY(info.audioRead);
    // The encoder adds at most a few frames of its own delay and padding
    // to each copy.
    const qint64 expectedMs = qint64(toneSeconds + silentSeconds + noisySeconds) * 1000 * copies;
    // A second is ample for the encoder's padding even over three copies, and still far less than
    // a copy missed: the shortest copy lasts 12 seconds.
    QVERIFY2(qAbs(info.durationMs - expectedMs) < 1000,
             qPrintable(u"%1 ms, expected %2"_s.arg(info.durationMs).arg(expectedMs)));
    // Bits divided by milliseconds are kilobits per second: 192'000 bytes over 12'000 ms give 128.
    const double average = double(size) * 8 / double(expectedMs);
    QVERIFY2(qAbs(info.bitRate - average) <= 2,
             qPrintable(u"%1 kb/s, average %2"_s.arg(info.bitRate).arg(average)));
    // -1 means there was no decode to compare with, and the check is left out rather than failed.
    const qint64 decoded = decodedMs(path);
    if (decoded >= 0)
        QVERIFY2(qAbs(info.durationMs - decoded) < 1000,
                 qPrintable(u"%1 ms, decoded %2"_s.arg(info.durationMs).arg(decoded)));
}

namespace {

// A number as ID3v2 writes sizes: four bytes, highest first, of seven bits each, so that the top
// bit stays clear and a size cannot be taken for the start of an audio frame. 200 is 1 x 128 + 72
// and becomes 00 00 01 48. It holds at most 28 bits; anything above is cut off.
QByteArray syncSafe(int n)
{
    const char bytes[4] = {char((n >> 21) & 0x7F), char((n >> 14) & 0x7F), char((n >> 7) & 0x7F),
                           char(n & 0x7F)};
    // The length is given because the bytes may hold zeros and are not ended by one.
    return QByteArray(bytes, 4);
}

// An ID3v2.4 text frame in UTF-8, its values apart by NUL as the version has them.
QByteArray textFrame(const char *id, const QByteArray &values)
{
    // The leading 3 marks the text as UTF-8 and is counted in the frame's size, so "Song" gives a
    // size of 5.
    const QByteArray data = '\x03' + values;
    // The frame's header is its four-letter name, the size and two bytes of flags, none set.
    return QByteArray(id) + syncSafe(int(data.size())) + QByteArray(2, '\0') + data;
}

} // namespace

// Several values in one frame are shown as one text, joined by " / ".
void TestTrackDetails::tagValuesJoined()
{
    // The lengths are given because the literals have NULs inside, where a conversion from a plain
    // C string would stop: "First", NUL and "Second" are 5 + 1 + 6 = 12 bytes.
    const QByteArray frames = textFrame("TPE1", QByteArray("First\0Second", 12))
        + textFrame("TIT2", "Song") + textFrame("TALB", QByteArray("One\0\0Two", 8));
    // Version 2.4.0 without flags. The size that follows leaves out the ten bytes of this header
    // itself.
    const QByteArray tag = QByteArray("ID3\x04\x00\x00", 6) + syncSafe(int(frames.size())) + frames;
    const QString path = m_tmp->filePath(u"two artists.mp3"_s);
    // The tag goes in front of a real track, so the audio has to be found behind it too.
    QVERIFY(TestTree::write(path, tag + TestTree::read(m_source + u"/a cbr.mp3"_s)));
    const TrackInfo info = TrackDetails::read(QFile::encodeName(path), QFileInfo(path).size());
    QCOMPARE(info.artist, u"First / Second"_s);
    QCOMPARE(info.title, u"Song"_s);
    // An empty value between two is no value.
    QCOMPARE(info.album, u"One / Two"_s);
    QVERIFY(info.audioRead);
}

void TestTrackDetails::plainReadingIsTagLibs_data()
{
    // Files as encoders write them, each read without TagLib where it can
    // be: the figures and texts must be TagLib's, byte for byte.
    QTest::addColumn<QStringList>("lame");
    QTest::addColumn<int>("seconds");
    // The title has a tab inside, the character the text list separates its columns with; both
    // readings must treat it alike.
    const QStringList tags {u"--ta"_s, u"Artiste \u00e9t\u00e9"_s, u"--tt"_s, u"Title\tTab"_s,
                            u"--tl"_s, u"Album"_s};
    QTest::addRow("cbr, no tag") << QStringList {u"-b"_s, u"128"_s} << 2;
    QTest::addRow("vbr, id3v2") << (QStringList {u"-V"_s, u"4"_s, u"--id3v2-only"_s} + tags) << 3;
    QTest::addRow("vbr, utf-16") << (QStringList {u"-V"_s, u"2"_s, u"--id3v2-only"_s, u"--id3v2-utf16"_s} + tags) << 2;
    QTest::addRow("both tags") << (QStringList {u"-b"_s, u"64"_s, u"--add-id3v2"_s} + tags) << 1;
    QTest::addRow("id3v1 only") << (QStringList {u"-b"_s, u"96"_s, u"--id3v1-only"_s} + tags) << 1;
    QTest::addRow("padded id3v2") << (QStringList {u"-b"_s, u"32"_s, u"--pad-id3v2"_s} + tags) << 1;
    QTest::addRow("mpeg 2") << (QStringList {u"--resample"_s, u"22.05"_s, u"-b"_s, u"32"_s} + tags) << 2;
    // 8 kHz exists only in MPEG 2.5, the third of the frame layouts tried here.
    QTest::addRow("mpeg 2.5") << (QStringList {u"--resample"_s, u"8"_s, u"-V"_s, u"6"_s} + tags) << 2;
    QTest::addRow("no info header") << (QStringList {u"-b"_s, u"128"_s, u"-t"_s} + tags) << 1;
}

// Reads each file twice, once in the default way and once with TagLib told to do it, and wants
// equal results.
void TestTrackDetails::plainReadingIsTagLibs()
{
    QFETCH(QStringList, lame);
    QFETCH(int, seconds);
    const QString path = m_tmp->filePath(u"plain.mp3"_s);
    QString error;
    QVERIFY2(Mp3Files::encode(path, seconds, lame, &error), qPrintable(error));
    // The samples are compared as well, so that the two ways also agree on the truncated and the
    // empty file, where there is no audio to report.
    QStringList paths {path};
    for (const Mp3Files::Sample &sample : Mp3Files::samples())
        paths << m_source + u'/' + sample.name;
    for (const QString &file : paths) {
        const QByteArray native = QFile::encodeName(file);
        const qint64 size = QFileInfo(file).size();
        const TrackInfo plain = TrackDetails::read(native, size);
        const TrackInfo tagLib = TrackDetails::read(native, size, TrackDetails::Reader::WithTagLib);
        QVERIFY2(plain == tagLib,
                 qPrintable(file + u": %1 ms %2 kb/s \"%3\" \"%4\" \"%5\" against %6 ms %7 kb/s \"%8\" \"%9\""_s
                                       .arg(plain.durationMs).arg(plain.bitRate).arg(plain.artist, plain.title, plain.album)
                                       .arg(tagLib.durationMs).arg(tagLib.bitRate).arg(tagLib.artist, tagLib.title)));
    }
}

void TestTrackDetails::oversizedTagsHeldToTheCap()
{
    // Sparse files whose ID3v2 tag claims 256 MB, an MP3 after it, one per
    // folder so that every job may read one at once: the run's peak memory,
    // as the system counts it for quillorn-list, stays within a base and
    // the cap per job.
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    if (python.isEmpty())
        QSKIP("python3 is not installed: the peak memory of a run is not measured");
    // As many folders as threads, so that in the worst case all the tags are being read at the
    // same time.
    constexpr int jobs = 8;
    constexpr qint64 claimed = 0x0FFFFFFF; // the most an ID3v2 size can say
    const QByteArray track = TestTree::read(m_source + u"/a cbr.mp3"_s);
    const QString source = m_tmp->filePath(u"Sparse"_s);
    for (int i = 0; i < jobs; ++i) {
        const QString folder = source + u"/d"_s + QString::number(i);
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + u"/big.mp3"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Six bytes of name, version and flags and four of size: the ten bytes of the header,
        // which the claimed size does not count.
        file.write(QByteArray("ID3\x03\x00\x00", 6) + syncSafe(int(claimed)));
        // Seeking past the end leaves a hole that reads as zeros but takes hardly any room on the
        // disk, so eight files of 256 MB can be made quickly.
        QVERIFY(file.seek(10 + claimed));
        QCOMPARE(file.write(track), track.size());
    }
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps the program started below from using the cache of whoever runs the tests.
    env.insert(u"XDG_CACHE_HOME"_s, m_tmp->filePath(u"cache"_s));
    // AddressSanitizer keeps freed blocks aside and adds shadow memory and
    // red zones of its own: freed memory is handed back at once, and the
    // bound leaves room for the rest, still far below what tags read whole
    // (jobs x 256 MB) would take.
    qint64 sanitizerAllowanceKiB = 0;
#if defined(__SANITIZE_ADDRESS__)
    env.insert(u"ASAN_OPTIONS"_s,
               env.value(u"ASAN_OPTIONS"_s) + u":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"_s);
    // 128 MiB, in KiB like the peak it is added to.
    sanitizerAllowanceKiB = 128 * 1024;
#endif
    run.setProcessEnvironment(env);
    // Python starts the program as its only child and prints the peak memory of its children,
    // which is then the program's own; Linux counts it in KiB. The program's exit code is passed
    // on, so a failed run is noticed below.
    run.start(python,
              {u"-c"_s,
               u"import resource, subprocess, sys\n"
               "code = subprocess.run(sys.argv[1:]).returncode\n"
               "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"
               "sys.exit(code)\n"_s,
               QStringLiteral(QUILLORN_LIST_BINARY), u"--type"_s, u"2"_s, u"--text"_s,
               u"--details"_s, u"--jobs"_s, QString::number(jobs), u"--quiet"_s, source,
               m_tmp->filePath(u"www/sparse.txt"_s)});
    QVERIFY(run.waitForFinished(120000));
    const QByteArray out = run.readAll();
    QVERIFY2(run.exitCode() == 0, out.constData());
    // The program's own messages, if there are any, come before the figure, so only the last line
    // is taken.
    const qint64 peakKiB = out.trimmed().split('\n').last().toLongLong();
    // 64 MiB for the program itself and one capped tag for each job, brought to KiB, plus the
    // sanitizer's share.
    const qint64 boundKiB
        = (64 * 1024 * 1024 + jobs * TrackDetails::readMost) / 1024 + sanitizerAllowanceKiB;
    // A last line that is not a number converts to 0, which must not pass for a small peak.
    QVERIFY2(peakKiB > 0 && peakKiB <= boundKiB,
             qPrintable(u"peak %1 KiB, bound %2 KiB"_s.arg(peakKiB).arg(boundKiB)));
    // The audio after such a tag is still found.
    const QByteArray list = TestTree::read(m_tmp->filePath(u"www/sparse.txt"_s));
    // The size is that of the whole file, hole included: 10 + 268'435'455 bytes of tag and about
    // 81'100 of audio make 268.5 MB.
    QCOMPARE(list.count("big\t0:05\t128 kb/s\t268.5 MB"), jobs);
}

void TestTrackDetails::rowsOfTheEarlierReadingAreDropped()
{
    // A cache of the reading before lengths were counted: its rows, though
    // their files are unchanged, are not used, and its table goes.
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    if (python.isEmpty())
        QSKIP("python3 is not installed: no cache of the earlier layout is made");
    const QString cache = m_tmp->filePath(u"cache/details.sqlite"_s);
    // SQLite makes a missing file but not a missing folder.
    QVERIFY(QDir().mkpath(m_tmp->filePath(u"cache"_s)));
    const QString track = m_source + u"/a cbr.mp3"_s;
    struct stat st = {};
    // The row is written with the track's real device, inode, change time and size, so that
    // nothing but the table it stands in can keep it from being used.
    QVERIFY(::stat(QFile::encodeName(track).constData(), &st) == 0);
    // Runs a few lines of Python on the cache file and returns what they print, trimmed; a script
    // that worked in silence gives an empty result, one that did not gives "failed".
    const auto sql = [&](const QString &script) {
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(python, {u"-c"_s, u"import sqlite3, sys\ndb = sqlite3.connect(sys.argv[1])\n"_s
                                        + script + u"\ndb.commit()\n"_s,
                           cache});
        return run.waitForFinished(30000) && run.exitCode() == 0 ? run.readAll().trimmed()
                                                                 : QByteArray("failed");
    };
    // The figures are far from the real ones, 999000 ms being 16:39 and the rate 8 kb/s, so a list
    // made from this row could not be mistaken for a right one.
    QCOMPARE(sql(u"db.execute('CREATE TABLE tracks_v1 (device INTEGER NOT NULL, inode INTEGER NOT "
                 "NULL, changed INTEGER NOT NULL, size INTEGER NOT NULL, audio INTEGER NOT NULL, "
                 "duration INTEGER NOT NULL, bitrate INTEGER NOT NULL, artist TEXT NOT NULL, title "
                 "TEXT NOT NULL, album TEXT NOT NULL, PRIMARY KEY (device, inode)) WITHOUT ROWID')\n"
                 "db.execute('INSERT INTO tracks_v1 VALUES (%1, %2, %3, %4, 1, 999000, 8, "
                 "\\'Stale\\', \\'\\', \\'\\')')"_s.arg(quint64(st.st_dev))
                     .arg(quint64(st.st_ino))
                     .arg(changeTime(track))
                     .arg(qint64(st.st_size))),
             QByteArray());
    MainFormState state;
    state.Details = true;
    const QString list = QString::fromUtf8(runOnce(state, cache));
    QVERIFY2(list.contains(u"a cbr"_s + textDetails.at(0) + u"\r\n"_s), qPrintable(list));
    QVERIFY(!list.contains(u"Stale"_s));
    // Names every table in the file: the old one is gone and the new one is the only one there.
    QCOMPARE(sql(u"print(','.join(r[0] for r in db.execute(\"SELECT name FROM sqlite_master "
                 "WHERE type = 'table'\")))"_s),
             QByteArray("tracks_v2"));
}

void TestTrackDetails::listsDetailsAndTotals_data()
{
    QTest::addColumn<bool>("html");
    QTest::addColumn<bool>("french");
    QTest::addColumn<bool>("links");
    QTest::addColumn<QString>("expected");
    QTest::addRow("text, English") << false << false << false << textList();
    QTest::addRow("html, French, links") << true << true << true << htmlFrench;
    QTest::addRow("text, links, folders")
        << false << false << true << textListWithLinksAndFolders();
}

// Each expected list is made eight times: with one job and four, with entries shown and not, from
// the files and then from the cache. All eight must be the same bytes.
void TestTrackDetails::listsDetailsAndTotals()
{
    QFETCH(bool, html);
    QFETCH(bool, french);
    QFETCH(bool, links);
    QFETCH(QString, expected);
    MainFormState state;
    state.HTMLsupply = html;
    state.QUOlangue = french ? 1 : 0;
    state.DownAllow = links;
    state.BaseUrl = u"http://example.org/music/"_s;
    state.Details = true;
    // Only the row of text with links has a folder below; the other two list the samples alone.
    if (links && !html) {
        // Tracks in a folder below: read at their own path, counted in the totals.
        state.LISTINGtype = 2;
        QVERIFY(QDir().mkpath(m_source + u"/Live & Loud"_s));
        QVERIFY(QFile::copy(m_source + u"/a cbr.mp3"_s, m_source + u"/Live & Loud/a cbr.mp3"_s));
    }
    // Read by the walk alone, and with threads reading ahead of it; each
    // entry shown as it is written, or none (a folder's entries are then
    // made with its reading, its details following them); from the files,
    // then from the cache.
    const int tracks = links && !html ? 8 : 7;
    // Each pair of jobs and shown gets a cache file of its own, so that its first run finds
    // nothing kept by the pair before.
    int cacheCount = 0;
    for (const int jobs : {1, 4}) {
        for (const bool shown : {true, false}) {
            const QString cache
                = m_tmp->filePath(u"cache%1/details.sqlite"_s.arg(++cacheCount));
            // The order matters: the first run fills the cache that the second must be served from
            // entirely.
            for (const bool cached : {false, true}) {
                RunOutcome outcome;
                const QByteArray list = runOnce(state, cache, &outcome, jobs, shown);
                QCOMPARE(QString::fromUtf8(list), expected);
                QCOMPARE(outcome.tracksRead, cached ? 0 : tracks);
                QCOMPARE(outcome.tracksFromCache, cached ? tracks : 0);
                QVERIFY(outcome.warnings.isEmpty());
            }
        }
    }
}

// The cache path is handed over even so, and its folder is not made here, so a file there
// afterwards could only come from the run.
void TestTrackDetails::detailsOffLeaveTheListAsItWas()
{
    MainFormState state;
    RunOutcome outcome;
    const QString cache = m_tmp->filePath(u"cache/details.sqlite"_s);
    QCOMPARE(QString::fromUtf8(runOnce(state, cache, &outcome)), textWithoutDetails);
    QCOMPARE(outcome.tracksRead, 0);
    // Off, the cache is not even opened.
    QVERIFY(!QFile::exists(cache));
}

void TestTrackDetails::rerunReadsOnlyChangedTracks_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addRow("the walk alone") << 1;
    QTest::addRow("threads reading ahead") << 4;
}

// Three runs over one cache: the first reads all seven tracks, the second none, and the third only
// the one changed in between.
void TestTrackDetails::rerunReadsOnlyChangedTracks()
{
    QFETCH(int, jobs);
    MainFormState state;
    state.Details = true;
    // Neither of the two folders exists yet; the run has to make both for its cache.
    const QString cache = m_tmp->filePath(u"cache/quillorn/details.sqlite"_s);
    RunOutcome outcome;
    QCOMPARE(QString::fromUtf8(runOnce(state, cache, &outcome, jobs)), textList());
    QCOMPARE(outcome.tracksRead, 7);
    QCOMPARE(outcome.tracksFromCache, 0);
    QVERIFY(QFile::exists(cache));

    QCOMPARE(QString::fromUtf8(runOnce(state, cache, &outcome, jobs)), textList());
    QCOMPARE(outcome.tracksRead, 0);
    QCOMPARE(outcome.tracksFromCache, 7);

    // Re-encoded in place, same name and inode: only that track is read again.
    QString error;
    const QString changed = m_source + u"/b vbr.mp3"_s;
    QFile file(changed);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Outside the listed folder, so the new encoding does not appear as an eighth track.
    QTemporaryDir work;
    QVERIFY2(Mp3Files::encode(work.filePath(u"new.mp3"_s), 3,
                              {u"-b"_s, u"192"_s, u"--ta"_s, u"New"_s, u"--tt"_s, u"Take"_s},
                              &error),
             qPrintable(error));
    const QByteArray fresh = TestTree::read(work.filePath(u"new.mp3"_s));
    // Emptied before writing, because the new track is much shorter than the old: 3 seconds at 192
    // kb/s are about 72 kB against 260.2 kB, and the old end would otherwise stay behind it.
    QVERIFY(file.resize(0));
    QCOMPARE(file.write(fresh), fresh.size());
    // Closing writes out what is still buffered, so the run sees the whole track.
    file.close();
    const QString list = QString::fromUtf8(runOnce(state, cache, &outcome, jobs));
    QCOMPARE(outcome.tracksRead, 1);
    QCOMPARE(outcome.tracksFromCache, 6);
    // The exact size depends on the encoder, so it is formatted from the bytes written and not
    // spelled out here.
    QVERIFY2(list.contains(u"b vbr\t0:03\t192 kb/s\t"_s + TrackFormat::size(fresh.size(), false)
                           + u"\tNew\tTake\r\n"_s),
             qPrintable(list));
    QVERIFY(outcome.warnings.isEmpty());
}

void TestTrackDetails::sameSizeTagEditIsReadAgain_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addRow("the walk alone, asking the cache's file") << 1;
    QTest::addRow("threads") << 4;
}

void TestTrackDetails::sameSizeTagEditIsReadAgain()
{
    // A tag edited in place to a text as long: the same inode and size,
    // only the change time tells the cache's reading is out of date.
    QFETCH(int, jobs);
    MainFormState state;
    state.Details = true;
    const QString cache = m_tmp->filePath(u"cache/details.sqlite"_s);
    RunOutcome outcome;
    QCOMPARE(QString::fromUtf8(runOnce(state, cache, &outcome, jobs)), textList());
    QCOMPARE(outcome.tracksRead, 7);

    const QString edited = m_source + u"/d id3v2.mp3"_s;
    // Taken after the first run, so this is the change time the cache has kept for the track.
    const qint64 readAt = changeTime(edited);
    // lame writes the frame in UTF-16, little end first.
    const auto utf16 = [](const QString &text) {
        QByteArray out;
        for (const QChar c : text)
            out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        return out;
    };
    QByteArray bytes = TestTree::read(edited);
    // Makes sure there is something to replace; otherwise the file would be written back unchanged
    // and the test would say nothing about the edit.
    QVERIFY(bytes.contains(utf16(u"Song Two"_s)));
    bytes.replace(utf16(u"Song Two"_s), utf16(u"Song Six"_s));
    // Written again until the clock of the file system has moved on.
    for (int i = 0; i < 1000 && changeTime(edited) == readAt; ++i) {
        QFile file(edited);
        // Opened without truncating, so the bytes go over the old ones in the same inode.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(bytes), bytes.size());
        // Closed before the change time is asked for, as the write may only reach the file now.
        file.close();
        if (changeTime(edited) == readAt)
            QTest::qSleep(1);
    }
    QVERIFY(changeTime(edited) != readAt);
    QCOMPARE(QFileInfo(edited).size(), qint64(bytes.size()));

    const QString list = QString::fromUtf8(runOnce(state, cache, &outcome, jobs));
    QCOMPARE(outcome.tracksRead, 1);
    QCOMPARE(outcome.tracksFromCache, 6);
    QVERIFY2(list.contains(u"d id3v2\t0:02\t64 kb/s\t16.7 kB\tArtist Two\tSong Six\r\n"_s),
             qPrintable(list));
}

void TestTrackDetails::manyFoldersListAlikeForAnyJobs_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("playlist");
    // Each folder's details made ahead with its entries; each track's on
    // its own, its entry shown as it is written; each wanted at once by
    // the playlist.
    QTest::addRow("folders") << false << false;
    QTest::addRow("tracks, entries shown") << true << false;
    QTest::addRow("tracks, for the playlist") << false << true;
}

void TestTrackDetails::manyFoldersListAlikeForAnyJobs()
{
    // Enough folders that the pool's tasks look at some of them while the
    // walk looks at others: the list is the same, byte for byte, whichever
    // thread looked at which track, read from the files or from the cache.
    QFETCH(bool, shown);
    QFETCH(bool, playlist);
    MainFormState state;
    state.Details = true;
    state.LISTINGtype = 2;
    state.Playlist = playlist;
    constexpr int folders = 40;
    for (int f = 0; f < folders; ++f) {
        // Padded to two digits, "Album 00" to "Album 39", so that the names sort in the order of
        // their numbers.
        const QString folder = m_source + u"/Album %1"_s.arg(f, 2, 10, QChar(u'0'));
        QVERIFY(QDir().mkpath(folder));
        for (const Mp3Files::Sample &sample : Mp3Files::samples())
            QVERIFY(QFile::copy(m_samples.filePath(sample.name), folder + u'/' + sample.name));
    }
    // The 40 folders and the source folder itself, which init() has filled: 41 x 7 = 287 tracks.
    const int tracks = (folders + 1) * int(Mp3Files::samples().size());
    // Taken from the first run, one job reading from the files; the three runs after it are held
    // to that list.
    QByteArray expected;
    for (const int jobs : {1, 8}) {
        // A cache for each number of jobs, so the run with eight has to read every track itself
        // before it is served from the cache.
        const QString cache = m_tmp->filePath(u"cache-%1/details.sqlite"_s.arg(jobs));
        for (const bool cached : {false, true}) {
            RunOutcome outcome;
            const QByteArray list = runOnce(state, cache, &outcome, jobs, shown);
            if (expected.isEmpty())
                expected = list;
            QVERIFY2(list == expected, qPrintable(u"%1 jobs"_s.arg(jobs)));
            QCOMPARE(outcome.tracksRead, cached ? 0 : tracks);
            QCOMPARE(outcome.tracksFromCache, cached ? tracks : 0);
        }
    }
    // Equal lists alone would also pass if all of them lacked the details; this finds one sample's
    // figures in them.
    QVERIFY(expected.contains("\t1:05\t32 kb/s\t260.2 kB"));
}

void TestTrackDetails::troubledCacheLeavesTheRunCorrect_data()
{
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<bool>("warns");
    QTest::addColumn<int>("jobs");
    // With one job the file is asked track by track; with more, it is first
    // loaded into memory by the pool's tasks.
    for (const int jobs : {1, 4}) {
        const char *const how = jobs == 1 ? "" : ", threads";
        QTest::addRow("junk in the file%s", how) << u"junk"_s << true << jobs;
        QTest::addRow("a cache cut short%s", how) << u"cut"_s << true << jobs;
        QTest::addRow("a read-only cache%s", how) << u"read-only"_s << true << jobs;
        QTest::addRow("a folder in its place%s", how) << u"folder"_s << true << jobs;
        QTest::addRow("its folder cannot be made%s", how) << u"no folder"_s << true << jobs;
        QTest::addRow("held by another writer%s", how) << u"locked"_s << true << jobs;
    }
}

// Whatever is wrong with the cache, the list must be right and the run gives one warning, not one
// for each track.
void TestTrackDetails::troubledCacheLeavesTheRunCorrect()
{
    QFETCH(QString, trouble);
    QFETCH(bool, warns);
    QFETCH(int, jobs);
    MainFormState state;
    state.Details = true;
    // Not constant, because one trouble moves the cache to a folder that cannot be made.
    QString cache = m_tmp->filePath(u"cache/details.sqlite"_s);
    QVERIFY(QDir().mkpath(m_tmp->filePath(u"cache"_s)));
    // A cache filled by a first run, to damage afterwards.
    RunOutcome outcome;
    runOnce(state, cache, &outcome);
    QCOMPARE(outcome.tracksRead, 7);

    std::unique_ptr<Faults::PermissionsBinding> binding;
    // Lives until after the run under test, so that its lock on the file is held all through it.
    std::unique_ptr<DetailsCache> holder;
    if (trouble == u"junk"_s) {
        QVERIFY(TestTree::write(cache, DamagedStores::junk(20000)));
    } else if (trouble == u"cut"_s) {
        QVERIFY(QFile::resize(cache, 1500));
    } else if (trouble == u"read-only"_s || trouble == u"no folder"_s) {
        binding = std::make_unique<Faults::PermissionsBinding>();
        // The reason permissions cannot be tried here, if there is one; the row is then skipped.
        if (!binding->unavailable().isEmpty())
            QSKIP(qPrintable(binding->unavailable()));
        if (trouble == u"read-only"_s) {
            // Emptied first, so that the run has everything to write.
            QVERIFY(QFile::remove(cache));
            // Makes a new cache file without rows. The object is gone at the end of the statement,
            // before the file is made read-only.
            DetailsCache(cache).flush();
            QVERIFY(QFile::setPermissions(cache, QFile::ReadOwner));
        } else {
            // The folder can be looked into but not written to, so the "quillorn" folder of the
            // path below cannot be made in it.
            QVERIFY(QFile::setPermissions(m_tmp->filePath(u"cache"_s),
                                          QFile::ReadOwner | QFile::ExeOwner));
            cache = m_tmp->filePath(u"cache/quillorn/details.sqlite"_s);
        }
    } else if (trouble == u"folder"_s) {
        QVERIFY(QFile::remove(cache));
        QVERIFY(QDir().mkpath(cache));
    } else if (trouble == u"locked"_s) {
        QVERIFY(QFile::remove(cache));
        holder = std::make_unique<DetailsCache>(cache);
        TrackInfo some;
        some.size = 1;
        holder->store(TrackKey {1, 1, 1, 1}, some); // keeps its write transaction open
    }

    const QByteArray list = runOnce(state, cache, &outcome, jobs);
    QCOMPARE(QString::fromUtf8(list), textList());
    QCOMPARE(outcome.warnings.size(), warns ? 1 : 0);
    // None of the first run's rows can be used: they were overwritten, cut off, removed or left at
    // another path. So every track is read again.
    QCOMPARE(outcome.tracksRead, 7);
    // The folder is made writable again, or its files could not be removed with the temporary
    // folder.
    if (binding)
        QFile::setPermissions(m_tmp->filePath(u"cache"_s),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    holder.reset();

    // Damage is mended: the next run finds what this one kept.
    if (trouble == u"junk"_s || trouble == u"cut"_s) {
        runOnce(state, cache, &outcome, jobs);
        QCOMPARE(outcome.tracksFromCache, 7);
        QVERIFY(outcome.warnings.isEmpty());
    }
}

void TestTrackDetails::snapshotOfPartOfTheCache()
{
    // A cache with more rows than the snapshot may hold: the rest are
    // looked up in the file, and nothing is read from the tracks again.
    MainFormState state;
    state.Details = true;
    const QString cache = m_tmp->filePath(u"cache/details.sqlite"_s);
    RunOutcome outcome;
    runOnce(state, cache, &outcome);
    QCOMPARE(outcome.tracksRead, 7);

    QVector<QByteArray> names;
    QVector<QByteArray> paths;
    for (const Mp3Files::Sample &sample : Mp3Files::samples()) {
        names.append(QFile::encodeName(sample.name));
        paths.append(QFile::encodeName(m_source + u'/' + sample.name));
    }
    // No rows in memory, some of the seven, and room for more than all: the counts checked below
    // must be the same each time.
    for (const size_t rows : {size_t(0), size_t(3), size_t(100)}) {
        // Declared before the reader that uses it, so it is destroyed after it.
        WorkPool pool(4);
        DetailsReader reader(cache, &pool, rows);
        // The names are announced in the order of paths, and takeNext() is then called once for
        // each, so the results are matched to the files by their order.
        reader.expect(QFile::encodeName(m_source), names);
        for (const QByteArray &path : paths) {
            const TrackInfo info = reader.takeNext().info;
            // This reading goes past the reader, so it does not add to the files the reader
            // counts.
            QVERIFY2(info == TrackDetails::read(path, QFileInfo(QFile::decodeName(path)).size()),
                     path.constData());
        }
        // The counts are asked for only once the reader has finished.
        reader.finish();
        QCOMPARE(reader.filesRead(), 0);
        QCOMPARE(reader.cacheHits(), 7);
    }
    QCOMPARE(CacheSnapshot::load(cache, 3).size(), size_t(3));
    QVERIFY(!CacheSnapshot::load(cache, 3).isComplete());
    // A snapshot whose limit is just reached is still complete, since no row was left out.
    // Complete means that a track not found in it need not be looked for in the file.
    QVERIFY(CacheSnapshot::load(cache, 7).isComplete());
    // A cache that does not exist is complete as well: it has no rows that could be missing.
    QVERIFY(CacheSnapshot::load(m_tmp->filePath(u"none.sqlite"_s), 7).isComplete());
}

void TestTrackDetails::largeSnapshotReadInRanges_data()
{
    QTest::addColumn<int>("spread");
    QTest::addColumn<int>("threads");
    // Inodes one after the other, and most of them crowded at the end of
    // a wide range, as a library copied in after others leaves them; the
    // ranges read one after the other, or by the tasks of a pool at once.
    QTest::newRow("even") << 1 << 0;
    QTest::newRow("crowded") << 0 << 0;
    QTest::newRow("even, threads") << 1 << 4;
    QTest::newRow("crowded, threads") << 0 << 4;
}

void TestTrackDetails::largeSnapshotReadInRanges()
{
    // A cache file of megabytes is read a range of inodes at a time: every
    // row is found once, with its own tags, up to the edges of the ranges,
    // however unevenly the inodes are spread; a snapshot that may hold
    // exactly as many rows holds them all, and one that may hold fewer
    // holds as many as it may.
    QFETCH(int, spread);
    QFETCH(int, threads);
    const QString cache = m_tmp->filePath(u"cache/details.sqlite"_s);
    // No threads means the plain load on this thread; otherwise the same file is loaded by the
    // tasks of a pool.
    const auto load = [&](size_t most) {
        return threads ? loadShared(cache, most, threads) : CacheSnapshot::load(cache, most);
    };
    QFile::remove(cache);
    constexpr int rows = 20000;
    // Even, the inodes run from 1000 to 20999. Crowded, the first is 1000 and the others run from
    // 900001 to 919999, so ranges of equal width would be nearly all empty and the last ones
    // overfull. The change time and size differ from row to row too.
    const auto keyOf = [spread](int i) {
        const quint64 inode = spread ? quint64(1000 + i) : i == 0 ? 1000 : quint64(900000 + i);
        return TrackKey {7, inode, i, 100 + i};
    };
    {
        // The writer is closed at the end of this block, so that all the rows are in the file
        // before it is measured and loaded.
        DetailsCache writer(cache);
        for (int i = 0; i < rows; ++i) {
            TrackInfo info;
            info.size = 100 + i;
            info.audioRead = i % 2 == 0;
            info.durationMs = i;
            info.bitRate = 128;
            // The 40 letters make the rows long enough for the file to pass a megabyte.
            info.artist = u"Artist %1 "_s.arg(i) + QString(40, u'a');
            info.title = u"Title %1"_s.arg(i);
            writer.store(keyOf(i), info);
        }
    }
    // Checks that the file is large enough for reading in ranges; with a small one the test would
    // pass without trying it.
    QVERIFY(QFileInfo(cache).size() > 1024 * 1024);
    // The usual limit, and one of exactly as many rows as there are.
    for (const size_t most : {DetailsReader::defaultSnapshotRows, size_t(rows)}) {
        const CacheSnapshot snapshot = load(most);
        QCOMPARE(snapshot.size(), size_t(rows));
        QVERIFY(snapshot.isComplete());
        for (int i = 0; i < rows; ++i) {
            CacheSnapshot::Hit hit;
            // Each row is looked for by its own key, so one lost at the edge of a range is named
            // by its number, and the title shows it was not mixed up with another.
            QVERIFY2(snapshot.find(keyOf(i), &hit), qPrintable(QString::number(i)));
            QCOMPARE(hit.durationMs, qint64(i));
            QCOMPARE(hit.title, QByteArray("Title " + QByteArray::number(i)));
            // Changed since: not there.
            TrackKey changed = keyOf(i);
            // One nanosecond later on the same inode must count as another state of the file, and
            // not be answered with the old details.
            ++changed.changedNs;
            QVERIFY(!snapshot.find(changed, &hit));
        }
    }
    // With room for 1000 of the 20000 rows, exactly 1000 must be held, even when several tasks
    // fill the snapshot at once, and it must say that it is not complete.
    const CacheSnapshot part = load(1000);
    QCOMPARE(part.size(), size_t(1000));
    QVERIFY(!part.isComplete());
}

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestTrackDetails)
#include "tst_trackdetails.moc"
