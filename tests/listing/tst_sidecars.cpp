// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeViews.h"
#include "support/Mp3Files.h"
#include "support/OddNames.h"
#include "support/TestTree.h"
#include "support/WebServer.h"

#include "listing/sidecars/JsonIndexWriter.h"
#include "listing/ListRun.h"
#include "listing/MainFormState.h"
#include "listing/names/DiskName.h"
#include "listing/sidecars/Sidecar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Runs whole listings over a temporary music tree and checks what lands on disk next to the list.
// The sample tracks are made once, init() copies them into a fresh tree before each test, run()
// drives runList() through FakeViews with a fixed clock, name and title, and the test then reads
// the written files back. Some tests compare them with text spelled out here, so sizes, durations
// and tags in that text must match the samples. Others compare two runs that should give equal
// bytes, or follow the links back to the files on disk.
const QString base = u"http://example.org/music/"_s;

// The samples with details, links and a folder below, in list order.
const QString playlistWithDetails = u"#EXTM3U\n"
                                    "#EXTINF:5,a cbr\n"
                                    "http://example.org/music/a%20cbr.mp3\n"
                                    "#EXTINF:65,b vbr\n"
                                    "http://example.org/music/b%20vbr.mp3\n"
                                    "#EXTINF:2,Artist One - Song One\n"
                                    "http://example.org/music/c%20id3v1.mp3\n"
                                    "#EXTINF:2,Artist Two - Song Two\n"
                                    "http://example.org/music/d%20id3v2.mp3\n"
                                    "#EXTINF:1,Caf\u00e9 & <Friends> - Say \"Hi\" 'now' \u2013 "
                                    "\u00e9t\u00e9\n"
                                    "http://example.org/music/e%20odd%20tags.mp3\n"
                                    "#EXTINF:-1,f truncated\n"
                                    "http://example.org/music/f%20truncated.mp3\n"
                                    "#EXTINF:-1,g zero\n"
                                    "http://example.org/music/g%20zero.mp3\n"
                                    "#EXTINF:5,a cbr\n"
                                    "http://example.org/music/Live%20&%20Loud/a%20cbr.mp3\n"_s;

// The index is in www/, beside the source Music/: a track's href is its
// link's path from there.
QString indexTrack(const QString &file, const QString &link, const QString &details)
{
    const QString href = QString(link).replace(u"\"http://example.org/music/"_s, u"\"../Music/"_s);
    // The name is the file without its last four characters: "a cbr.mp3" gives "a cbr". The file
    // name goes in unescaped, so this helper suits names without quotes, backslashes or control
    // characters.
    return u"      {\"file\": \""_s + file + u"\", \"name\": \""_s + file.chopped(4)
        + u"\", \"link\": "_s + link + u", \"href\": "_s + href + details + u'}';
}

// The index expected of playlistAndIndexWithDetails(), to be kept in step with
// playlistWithDetails. The same lengths appear there in whole seconds: 65.045 here is 65 there,
// 2.038 is 2, and null is -1.
QString indexWithDetails()
{
    // A missing tag is an empty string, while a length or bitrate that cannot be had is null.
    const QString noTags = u", \"artist\": \"\", \"title\": \"\", \"album\": \"\""_s;
    // In list order, and joined below with a comma and a line end, so the last track has no comma
    // after it.
    const QStringList top {
        indexTrack(u"a cbr.mp3"_s, u"\"http://example.org/music/a%20cbr.mp3\""_s,
                   u", \"size\": 81083, \"duration\": 5.042, \"bitrate\": 128"_s + noTags),
        indexTrack(u"b vbr.mp3"_s, u"\"http://example.org/music/b%20vbr.mp3\""_s,
                   u", \"size\": 260213, \"duration\": 65.045, \"bitrate\": 32"_s + noTags),
        indexTrack(u"c id3v1.mp3"_s, u"\"http://example.org/music/c%20id3v1.mp3\""_s,
                   u", \"size\": 24892, \"duration\": 2.038, \"bitrate\": 96, \"artist\": "
                   "\"Artist One\", \"title\": \"Song One\", \"album\": \"Album One\""_s),
        indexTrack(u"d id3v2.mp3"_s, u"\"http://example.org/music/d%20id3v2.mp3\""_s,
                   u", \"size\": 16683, \"duration\": 2.038, \"bitrate\": 64, \"artist\": "
                   "\"Artist Two\", \"title\": \"Song Two\", \"album\": \"Album Two\""_s),
        indexTrack(u"e odd tags.mp3"_s, u"\"http://example.org/music/e%20odd%20tags.mp3\""_s,
                   u", \"size\": 17346, \"duration\": 1.045, \"bitrate\": 128, \"artist\": "
                   "\"Caf\u00e9 & <Friends>\", \"title\": \"Say \\\"Hi\\\" 'now' \u2013 "
                   "\u00e9t\u00e9\", \"album\": \"L'\u00c9t\u00e9 <1>\""_s),
        indexTrack(u"f truncated.mp3"_s, u"\"http://example.org/music/f%20truncated.mp3\""_s,
                   u", \"size\": 30000, \"duration\": null, \"bitrate\": null"_s + noTags),
        indexTrack(u"g zero.mp3"_s, u"\"http://example.org/music/g%20zero.mp3\""_s,
                   u", \"size\": 0, \"duration\": null, \"bitrate\": null"_s + noTags),
    };
    // The creation time is the clock that run() sets. The folder with the empty path is the source
    // itself, and a folder without tracks still has its entry, with its empty array closed on the
    // same line.
    return u"{\n"
           "  \"generator\": \"Quillorn\",\n"
           "  \"version\": \"1.50.1012\",\n"
           "  \"created\": \"1998-06-02T14:05:09Z\",\n"
           "  \"baseUrl\": \"http://example.org/music/\",\n"
           "  \"details\": true,\n"
           "  \"folders\": [\n"
           "    {\"path\": \"\", \"href\": \"../Music/\", \"tracks\": [\n"_s
        + top.join(u",\n"_s)
        + u"\n    ]},\n"
          "    {\"path\": \"Live & Loud\", \"href\": \"../Music/Live%20&%20Loud/\", \"tracks\": [\n"_s
        + indexTrack(u"a cbr.mp3"_s, u"\"http://example.org/music/Live%20&%20Loud/a%20cbr.mp3\""_s,
                     u", \"size\": 81083, \"duration\": 5.042, \"bitrate\": 128"_s + noTags)
        + u"\n    ]},\n"
          "    {\"path\": \"Live & Loud/Empty\", \"href\": \"../Music/Live%20&%20Loud/Empty/\", "
          "\"tracks\": []}\n"
          "  ]\n"
          "}\n"_s;
}

// A list of type 2 with links under base, and both files beside it.
MainFormState bothSidecars(bool html)
{
    // Details stays off, so the playlist gives -1 for its lengths and shows file names rather than
    // tags. DownAllow together with BaseUrl is what puts web links in both files.
    MainFormState state;
    state.HTMLsupply = html;
    state.LISTINGtype = 2;
    state.DownAllow = true;
    state.BaseUrl = base;
    state.Playlist = true;
    state.JsonIndex = true;
    return state;
}

} // namespace

// The playlist and the JSON index beside the list: their exact bytes, the
// index against its schema, and the playlist's links against a web server.
class TestSidecars final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase() once, then init() and cleanup() around each test, each data row
    // included. A slot ending in _data supplies the rows of the test it is named after.
    void initTestCase();
    void init();
    void cleanup();

    void besideTheList_data();
    void besideTheList();
    void playlistAndIndexWithDetails();
    void playlistWithoutLinks_data();
    void playlistWithoutLinks();
    void linesMadeAheadAreTheWalksOwn_data();
    void linesMadeAheadAreTheWalksOwn();
    void indexLinksUnderAnyBaseUrl();
    void indexQuotesWhereverTheByteIs_data();
    void indexQuotesWhereverTheByteIs();
    void indexMatchesItsSchema_data();
    void indexMatchesItsSchema();
    void playlistLinksReachTheirFiles();
    void hostileNamesReachTheirFiles_data();
    void hostileNamesReachTheirFiles();
    void offWritesNothingBeside();
    void sidecarThatCannotBeWritten();
    void sidecarsReplacedLikeTheList();
    void sameBytesForAnyJobs();

private:
    // The state is taken by value because run() changes it before use. With showsEntries false the
    // folders' lines are made ahead of the walk, and jobs is passed to the disk's folder reader.
    RunOutcome run(MainFormState state, const QString &listFolder, const QString &name,
                   bool showsEntries = true, int jobs = 1);
    // The files of a list named mp3.htm: made[0] with each entry shown as
    // the walk writes it, made[1] with the folders' lines made ahead.
    void runBothWays(const MainFormState &state, const QStringList &files, QByteArrayList made[2]);

    // Filled once by initTestCase() and then just copied from, so the samples are not encoded
    // again for each test.
    QTemporaryDir m_samples;
    // Replaced by init(), so no test sees what an earlier one left behind.
    std::unique_ptr<QTemporaryDir> m_tmp;
    // Music and www are side by side in m_tmp. The hrefs expected here depend on that: "../Music/"
    // from www itself, "../../Music/" from a folder one level below it.
    QString m_source;
    QString m_www;
};

void TestSidecars::initTestCase()
{
    // A skip in initTestCase() skips the tests of the whole class, since none of them can do
    // without the samples.
    const QString missing = Mp3Files::unavailable();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    QString error;
    QVERIFY2(Mp3Files::makeSamples(m_samples.path(), &error), qPrintable(error));
}

void TestSidecars::init()
{
    // The previous test's QTemporaryDir is destroyed by this assignment, after cleanup() has
    // already removed its tree.
    m_tmp = std::make_unique<QTemporaryDir>();
    m_source = m_tmp->filePath(u"Music"_s);
    m_www = m_tmp->filePath(u"www"_s);
    // mkpath() makes the parents too, so this one call also creates Music and "Live & Loud" for
    // the copies below. Empty stays without tracks, to show how the index writes such a folder.
    QVERIFY(QDir().mkpath(m_source + u"/Live & Loud/Empty"_s));
    QVERIFY(QDir().mkpath(m_www));
    for (const Mp3Files::Sample &sample : Mp3Files::samples())
        QVERIFY(QFile::copy(m_samples.filePath(sample.name), m_source + u'/' + sample.name));
    // The eighth track, after the seven samples at the top. The totals in the link tests count on
    // it: 8 + 2 = 10 in one, 8 + 1 = 9 plus the hostile names in the other.
    QVERIFY(QFile::copy(m_source + u"/a cbr.mp3"_s, m_source + u"/Live & Loud/a cbr.mp3"_s));
}

void TestSidecars::cleanup()
{
    // Names that are not UTF-8 are beyond what QTemporaryDir can remove.
    TestTree::removeTree(m_tmp->path());
}

// Writes the list called name into listFolder and returns the run's outcome. It checks nothing
// itself, so the caller must look at the status before it reads the files.
RunOutcome TestSidecars::run(MainFormState state, const QString &listFolder, const QString &name,
                             bool showsEntries, int jobs)
{
    FakeViews views(m_source);
    views.disk()->dir.setJobs(jobs);
    views.showsEntries = showsEntries;
    views.destination = listFolder;
    views.name = name;
    views.title = u"Tracks"_s;
    views.recordStatus = false;
    // This gives "1998-06-02T14:05:09Z" in the index. Fixing the time in UTC keeps that text the
    // same on any machine and in any time zone.
    views.clock = QDateTime(QDate(1998, 6, 2), QTime(14, 5, 9), QTimeZone::utc());
    // The run must not stop for a question, as nobody is there to answer it.
    state.AutoUpdate = true;
    // Just the list is removed. Files already beside it stay, which the tests that replace an old
    // playlist or index rely on.
    QFile::remove(listFolder + u'/' + name);
    return runList(state, views, QString());
}

// A failed check in here returns from this helper alone, with made part filled or empty. Callers
// must therefore test QTest::currentTestFailed() before they index into made.
void TestSidecars::runBothWays(const MainFormState &state, const QStringList &files,
                               QByteArrayList made[2])
{
    // Both folders are one level below www, so relative hrefs come out alike and the two sets can
    // be compared byte for byte.
    for (const bool shown : {true, false}) {
        const QString folder = m_www + (shown ? u"/shown"_s : u"/ahead"_s);
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(int(run(state, folder, u"mp3.htm"_s, shown).status),
                 int(RunOutcome::Status::Written));
        // Appended in the order of files, so a file's place in that list is also its index in
        // made[0] and made[1].
        for (const QString &file : files)
            made[shown ? 0 : 1].append(TestTree::read(folder + u'/' + file));
    }
}

void TestSidecars::besideTheList_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("playlist");
    QTest::addRow("extension") << u"/w/mp3.htm"_s << u"/w/mp3.m3u8"_s;
    QTest::addRow("last extension only") << u"/w/list.v2.txt"_s << u"/w/list.v2.m3u8"_s;
    QTest::addRow("no extension") << u"/w/index"_s << u"/w/index.m3u8"_s;
    QTest::addRow("a leading dot is no extension") << u"/w/.list"_s << u"/w/.list.m3u8"_s;
    QTest::addRow("a dot in a folder") << u"/w.d/list"_s << u"/w.d/list.m3u8"_s;
}

void TestSidecars::besideTheList()
{
    QFETCH(QString, list);
    QFETCH(QString, playlist);
    // What follows the last dot of the file name is replaced, so "/w/list.v2.txt" keeps its ".v2".
    // A dot that starts the name, or one in a folder's name, does not count.
    QCOMPARE(Sidecar::besideList(list, u"m3u8"_s), playlist);
    // The overload for byte paths must agree with the one for QString.
    QCOMPARE(Sidecar::besideList(list.toUtf8(), QByteArrayLiteral("m3u8")), playlist.toUtf8());
}

void TestSidecars::playlistAndIndexWithDetails()
{
    MainFormState state;
    state.HTMLsupply = true;
    // This language is the French one of the page text checked below, "Liste de lecture (M3U)" and
    // "FICHIERS".
    state.QUOlangue = 1;
    state.LISTINGtype = 2;
    // Without this the index has no "created" entry, and the comparison with indexWithDetails()
    // would fail.
    state.SHOWtime = true;
    state.DownAllow = true;
    state.BaseUrl = base;
    state.Details = true;
    state.Playlist = true;
    state.JsonIndex = true;
    // The list's name decides the others: index.htm gives index.m3u8 and index.json.
    const RunOutcome outcome = run(state, m_www, u"index.htm"_s);
    QCOMPARE(int(outcome.status), int(RunOutcome::Status::Written));
    QCOMPARE(QString::fromUtf8(TestTree::read(m_www + u"/index.m3u8"_s)), playlistWithDetails);
    QCOMPARE(QString::fromUtf8(TestTree::read(m_www + u"/index.json"_s)), indexWithDetails());
    // The page links its playlist at the top, in its language.
    const QString page = QString::fromUtf8(TestTree::read(m_www + u"/index.htm"_s));
    // The link is the bare file name, since page and playlist share a folder. It has to come
    // between the heading and the rule above the files.
    QVERIFY2(page.contains(u" par QUOR v1.50.1012<p align=\"center\"><a href=\"index.m3u8\">Liste "
                           "de lecture (M3U)</a></p></big></p><hr><p align=\"center\"><big>"
                           "FICHIERS"_s),
             qPrintable(page));
    // Nothing left aside.
    QCOMPARE(QDir(m_www).entryList(QDir::Files | QDir::Hidden),
             QStringList({u"index.htm"_s, u"index.json"_s, u"index.m3u8"_s}));
}

void TestSidecars::playlistWithoutLinks_data()
{
    QTest::addColumn<bool>("inSource");
    QTest::addRow("list in another folder") << false;
    QTest::addRow("list in the source") << true;
}

void TestSidecars::playlistWithoutLinks()
{
    QFETCH(bool, inSource);
    // Without details the lengths are not read: -1, and the visible names.
    // Each track as its file URL, wherever the list is: players read a
    // local playlist's relative entries some as paths, some as URLs.
    MainFormState state;
    state.LISTINGtype = 2;
    state.Playlist = true;
    // In the source folder the playlist lies right beside its tracks, and the expected entries are
    // still full file URLs.
    const QString folder = inSource ? m_source : m_www;
    QCOMPARE(int(run(state, folder, u"mp3.txt"_s).status), int(RunOutcome::Status::Written));
    // The source path goes in as it is, so the comparison holds for a temporary path whose
    // characters a URL leaves alone.
    const QString url = u"file://"_s + m_source + u'/';
    QString expected = u"#EXTM3U\n"_s;
    // The title is the part after the last slash, while the URL keeps the folder. "Live & Loud/a
    // cbr" gives the title "a cbr" and the path "Live%20&%20Loud/a%20cbr.mp3", where the ampersand
    // is not encoded.
    for (const QString &name : {u"a cbr"_s, u"b vbr"_s, u"c id3v1"_s, u"d id3v2"_s, u"e odd tags"_s,
                                u"f truncated"_s, u"g zero"_s, u"Live & Loud/a cbr"_s})
        expected += u"#EXTINF:-1,"_s + name.section(u'/', -1) + u'\n' + url
            + QString(name).replace(u' ', u"%20"_s) + u".mp3\n"_s;
    QCOMPARE(QString::fromUtf8(TestTree::read(folder + u"/mp3.m3u8"_s)), expected);
}

void TestSidecars::linesMadeAheadAreTheWalksOwn_data()
{
    QTest::addColumn<bool>("html");
    QTest::addRow("text") << false;
    QTest::addRow("HTML") << true;
}

void TestSidecars::linesMadeAheadAreTheWalksOwn()
{
    // Where no entry is shown as it is written, a folder's lines are made
    // with its reading, away from the walk: the same bytes as the walk's,
    // names not in ASCII, not UTF-8, with "&", a line end, quotes and a
    // backslash included.
    QFETCH(bool, html);
    QVERIFY(QFile::copy(m_source + u"/a cbr.mp3"_s,
                        m_source + u"/Live & Loud/\u00c9t\u00e9 & \u201cco\u201d.mp3"_s));
    QVERIFY(QFile::copy(m_source + u"/a cbr.mp3"_s, m_source + u"/Live & Loud/Two\nLines.mp3"_s));
    QVERIFY(QFile::copy(m_source + u"/a cbr.mp3"_s,
                        m_source + u"/Live & Loud/Say \"Hi\" \\ now.mp3"_s));
    // A lone 0xE9 byte is not valid UTF-8, so a QString cannot carry this name to the disk
    // unchanged. The folder and the file are therefore named in bytes, through mkdir() and
    // rename().
    const QByteArray latin1Folder = QFile::encodeName(m_source) + "/Live & Loud/d\xe9";
    const QByteArray latin1 = latin1Folder + "/\xe9t\xe9.mp3";
    QVERIFY(::mkdir(latin1Folder.constData(), 0755) == 0);
    // Copied under a plain name first, because QFile::copy() takes a QString and could not spell
    // the final name. The rename below then moves it into place.
    QVERIFY(QFile::copy(m_source + u"/a cbr.mp3"_s, m_source + u"/latin1"_s));
    QVERIFY(::rename(QFile::encodeName(m_source + u"/latin1"_s).constData(), latin1.constData())
            == 0);
    const MainFormState state = bothSidecars(html);
    QByteArrayList made[2];
    // The order given here fixes the indexes used below: 0 is the list, 1 the playlist, 2 the
    // index.
    runBothWays(state, {u"mp3.htm"_s, u"mp3.m3u8"_s, u"mp3.json"_s}, made);
    if (QTest::currentTestFailed())
        return;
    // Accented letters and curly quotes are encoded as their UTF-8 bytes, so the capital E acute
    // becomes %C3%89. Spaces become %20 and the ampersand stays.
    QVERIFY(made[0].at(1).contains("Live%20&%20Loud/%C3%89t%C3%A9%20&%20%E2%80%9Cco%E2%80%9D.mp3"));
    // The line end in the name is shown as a space. Left in, it would split the entry and put
    // "Lines" where a player expects the URL.
    QVERIFY(made[0].at(1).contains("\n#EXTINF:-1,Two Lines\n"));
    QVERIFY(made[0].at(2).contains("{\"file\": \"Say \\\"Hi\\\" \\\\ now.mp3\", \"name\": \"Say "
                                   "\\\"Hi\\\" \\\\ now\", \"link\": "));
    QVERIFY(made[0].at(2).contains("{\"file\": \"Two\\u000aLines.mp3\""));
    // The name's bytes in the link, its text (U+FFFD for what does not
    // decode) in the index.
    QVERIFY(made[0].at(1).contains("\n#EXTINF:-1,\xef\xbf\xbdt\xef\xbf\xbd\n"
                                   "http://example.org/music/Live%20&%20Loud/d%E9/%E9t%E9.mp3\n"));
    // The lone byte survives as %E9 in link and href, so both still lead to the file. The file and
    // name fields are for reading and show U+FFFD, the bytes EF BF BD, in its place.
    QVERIFY(made[0].at(2).contains(
        "{\"file\": \"\xef\xbf\xbdt\xef\xbf\xbd.mp3\", \"name\": \"\xef\xbf\xbdt\xef\xbf\xbd\", "
        "\"link\": \"http://example.org/music/Live%20&%20Loud/d%E9/%E9t%E9.mp3\", "
        "\"href\": \"../../Music/Live%20&%20Loud/d%E9/%E9t%E9.mp3\"}"));
    // A folder's own href follows the same rule and ends in a slash.
    QVERIFY(made[0].at(2).contains("{\"path\": \"Live & Loud/d\xef\xbf\xbd\", "
                                   "\"href\": \"../../Music/Live%20&%20Loud/d%E9/\", \"tracks\": ["));
    // The checks above look at the walk's files alone. Equal bytes here carry them over to the
    // lines made ahead, for the list itself too.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(made[1].at(i), made[0].at(i));
}

void TestSidecars::indexLinksUnderAnyBaseUrl()
{
    // A base URL that needs escaping in JSON: every link under it is
    // escaped, whether its folder's lines are made ahead or by the walk.
    const QString quoting = u"http://example.org/\"a\"\\b/"_s;
    MainFormState state;
    state.HTMLsupply = true;
    state.LISTINGtype = 2;
    state.DownAllow = true;
    state.BaseUrl = quoting;
    state.JsonIndex = true;
    QByteArrayList made[2];
    runBothWays(state, {u"mp3.json"_s}, made);
    if (QTest::currentTestFailed())
        return;
    // Both ways must agree first, so parsing one of them is enough for the rest of the test.
    QCOMPARE(made[1], made[0]);
    QJsonParseError error;
    const QJsonDocument index = QJsonDocument::fromJson(made[0].at(0), &error);
    // fromJson() returns a null document for invalid JSON, which is what an unescaped quote in a
    // link would cause.
    QVERIFY2(!index.isNull(), qPrintable(error.errorString()));
    int links = 0;
    for (const QJsonValue folder : index.object().value(u"folders"_s).toArray()) {
        for (const QJsonValue track : folder.toObject().value(u"tracks"_s).toArray()) {
            // Parsing undoes the JSON escapes, so each link must start with the base URL exactly
            // as it was set, its quotes and backslash included.
            QVERIFY(track.toObject().value(u"link"_s).toString().startsWith(quoting));
            ++links;
        }
    }
    // With no folders or no tracks the loops would check nothing and the test would pass without
    // having looked at a link.
    QVERIFY(links > 0);
}

void TestSidecars::indexQuotesWhereverTheByteIs_data()
{
    // Names are looked at eight bytes at a time: each byte that needs
    // escaping, and some that do not, at every place of a long name.
    QTest::addColumn<char>("byte");
    // What the byte must turn into within the quotes, or the byte itself where JSON lets it stand.
    QTest::addColumn<QByteArray>("escaped");
    QTest::addRow("quote") << '"' << QByteArray("\\\"");
    QTest::addRow("backslash") << '\\' << QByteArray("\\\\");
    QTest::addRow("NUL") << '\0' << QByteArray("\\u0000");
    // The last control character that needs an escape. The space in the next row, 0x20, is the
    // first value past that range.
    QTest::addRow("U+001F") << '\x1f' << QByteArray("\\u001f");
    QTest::addRow("space") << ' ' << QByteArray(" ");
    // DEL is a control character too, but JSON does not ask for it to be escaped. The next row is
    // a byte above 0x7F, which must also pass through unchanged.
    QTest::addRow("DEL") << '\x7f' << QByteArray("\x7f");
    QTest::addRow("byte of UTF-8") << '\xa9' << QByteArray("\xa9");
    // '#' is 0x23, one above the quote's 0x22, and ']' is 0x5D, one above the backslash's 0x5C.
    // These two rows catch a comparison that is off by one.
    QTest::addRow("after the quote") << '#' << QByteArray("#");
    QTest::addRow("after the backslash") << ']' << QByteArray("]");
}

void TestSidecars::indexQuotesWhereverTheByteIs()
{
    QFETCH(char, byte);
    QFETCH(QByteArray, escaped);
    // Lengths 1 to 19 cover names shorter than eight bytes, exactly eight and sixteen, and two
    // full groups with three bytes left over. That makes 190 names for each row.
    for (int length = 1; length <= 19; ++length) {
        for (int at = 0; at < length; ++at) {
            QByteArray name(length, 'a');
            name[at] = byte;
            // For length 3, place 1 and a quote this is an opening quote, one a, backslash and
            // quote, one a, and a closing quote.
            QByteArray expected
                = '"' + QByteArray(at, 'a') + escaped + QByteArray(length - at - 1, 'a') + '"';
            QCOMPARE(JsonIndexWriter::quoted(name), expected);
        }
    }
}

void TestSidecars::indexMatchesItsSchema_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("details");
    QTest::addColumn<bool>("links");
    QTest::addColumn<bool>("time");
    QTest::addRow("type 0, bare") << 0 << false << false << false;
    QTest::addRow("type 1, dated") << 1 << false << true << true;
    QTest::addRow("type 2, details") << 2 << true << false << true;
    QTest::addRow("type 2, everything") << 2 << true << true << true;
}

void TestSidecars::indexMatchesItsSchema()
{
    QFETCH(int, type);
    QFETCH(bool, details);
    QFETCH(bool, links);
    QFETCH(bool, time);
    // Empty when python3 is not on the path. The condition below tests that before it waits for
    // the probe.
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    QProcess probe;
    probe.start(python, {u"-c"_s, u"import jsonschema"_s});
    if (python.isEmpty() || !probe.waitForFinished(30000) || probe.exitCode() != 0)
        QSKIP("python3 with jsonschema (Debian python3-jsonschema) is not installed");

    MainFormState state;
    // The data column is an int, while the state's field is narrower.
    state.LISTINGtype = qint16(type);
    state.Details = details;
    state.DownAllow = links;
    state.BaseUrl = base;
    state.SHOWtime = time;
    state.JsonIndex = true;
    QCOMPARE(int(run(state, m_www, u"mp3.txt"_s).status), int(RunOutcome::Status::Written));
    const QString index = m_www + u"/mp3.json"_s;
    const QString text = QString::fromUtf8(TestTree::read(index));
    // Links and hrefs must be relative or under the base URL, so the temporary folder's path has
    // no reason to appear.
    QVERIFY2(!text.contains(m_tmp->path()), "an absolute path of the server in the index");
    // The creation time follows SHOWtime alone, in both directions: present when it is on, absent
    // when it is off.
    QCOMPARE(text.contains(u"\"created\""_s), time);
    QCOMPARE(text.contains(u"\"size\""_s), details && type != 1);

    QProcess check;
    // With -c, sys.argv[1] is the schema and sys.argv[2] the index. The schema is checked first,
    // so a broken schema fails by itself instead of letting a wrong index through. Either failure
    // raises an exception, which ends Python with a non-zero code and a message on its error
    // output.
    check.start(
        python,
        {u"-c"_s,
         u"import json, sys, jsonschema\n"
         "schema = json.load(open(sys.argv[1]))\n"
         "jsonschema.Draft202012Validator.check_schema(schema)\n"
         "jsonschema.Draft202012Validator(schema).validate(json.load(open(sys.argv[2])))\n"_s,
         QStringLiteral(QUILLORN_INDEX_SCHEMA), index});
    QVERIFY(check.waitForFinished(30000));
    QVERIFY2(check.exitCode() == 0, check.readAllStandardError().constData());
}

void TestSidecars::playlistLinksReachTheirFiles()
{
    const QString noCurl = LoopbackWebServer::fetchUnavailable();
    if (!noCurl.isEmpty())
        QSKIP(qPrintable(noCurl));
    // Names a link must encode: accents, URL and HTML marks, and bytes that
    // are not UTF-8, in a folder whose name needs encoding too.
    const QByteArray source = QFile::encodeName(m_source);
    // An unencoded '#' would start the URL's fragment, and the server would be asked for a path
    // cut short at that point.
    const QByteArray odd = source + "/\xc3\x89t\xc3\xa9 #2";
    QVERIFY(QDir().mkpath(QFile::decodeName(odd)));
    const QByteArray track = TestTree::read(m_source + u"/a cbr.mp3"_s);
    // In the first name '%' and '?' have a meaning of their own in a URL. The second is not UTF-8,
    // so its link has to be built from the bytes on disk.
    for (const QByteArray &path : {QByteArray(odd + "/Caf\xc3\xa9 & <live> 100%?.mp3"),
                                   QByteArray(odd + "/\xe9t\xe9.mp3")}) {
        QFile file;
        // Opened by its byte path, as QFile could not name the second file. O_EXCL makes a name
        // that already exists an error.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        // AutoCloseHandle gives the descriptor to the QFile. It is closed and its buffer written
        // out at the end of each turn, before the run or the server reads the file.
        QVERIFY(file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        QCOMPARE(file.write(track), track.size());
    }

    LoopbackWebServer server;
    // An empty string means the server is up. It serves m_source and must outlive the fetches
    // below.
    const QString failed = server.start(m_source);
    if (!failed.isEmpty())
        QSKIP(qPrintable(failed));
    MainFormState state;
    state.HTMLsupply = true;
    state.LISTINGtype = 2;
    state.DownAllow = true;
    state.BaseUrl = server.base();
    state.Playlist = true;
    QCOMPARE(int(run(state, m_www, u"mp3.htm"_s).status), int(RunOutcome::Status::Written));
    // This hides the constant of the same name: here the base is the address the server actually
    // took.
    const QByteArray base = server.base().toUtf8();
    int fetched = 0;
    for (const QByteArray &line : TestTree::read(m_www + u"/mp3.m3u8"_s).split('\n')) {
        // Skips the header, the #EXTINF lines and the empty piece after the last line end, which
        // leaves the URLs.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QVERIFY2(line.startsWith(base), line.constData());
        QByteArray body;
        QString error;
        QVERIFY2(LoopbackWebServer::fetch(line, &body, &error), qPrintable(error));
        // What follows the base, decoded to raw bytes, is the path below the source. It is not
        // turned into a QString, since that would lose the bytes that are not UTF-8.
        const QByteArray path = QByteArray::fromPercentEncoding(line.mid(base.size()));
        QVERIFY2(body == OddNames::read(source + '/' + path), line.constData());
        ++fetched;
    }
    // Eight tracks from init() and the two made above, so a track missing from the playlist is
    // noticed.
    QCOMPARE(fetched, 10);
}

void TestSidecars::hostileNamesReachTheirFiles_data()
{
    QTest::addColumn<bool>("details");
    QTest::addColumn<bool>("ahead");
    QTest::addColumn<bool>("links");
    QTest::addRow("by the walk") << false << false << false;
    QTest::addRow("made ahead") << false << true << false;
    QTest::addRow("with details") << true << false << false;
    QTest::addRow("links, by the walk") << false << false << true;
    QTest::addRow("links, made ahead") << false << true << true;
    QTest::addRow("links, with details") << true << false << true;
}

void TestSidecars::hostileNamesReachTheirFiles()
{
    // With links off, each playlist entry is one line that names its file,
    // and each href of the index names its folder or file from the index's
    // folder, whatever the names hold. Titles show a name's control
    // characters escaped as the list shows them; those of tags, C1 as well
    // as C0, are blanked when the tags are read.
    QFETCH(bool, details);
    QFETCH(bool, ahead);
    QFETCH(bool, links);
    const QByteArray source = QFile::encodeName(m_source);
    QVERIFY(OddNames::makeHostile(source, TestTree::read(m_source + u"/a cbr.mp3"_s)));
    // Tags with C1 controls (a CSI, a NEL).
    QString error;
    QVERIFY2(Mp3Files::encode(m_source + u"/tagged.mp3"_s, 1,
                              {u"-b"_s, u"128"_s, u"--id3v2-only"_s, u"--id3v2-utf16"_s, u"--ta"_s,
                               u"A\u009b2J"_s, u"--tt"_s, u"T\u0085"_s},
                              &error),
             qPrintable(error));
    MainFormState state;
    state.LISTINGtype = 2;
    state.Details = details;
    state.Playlist = true;
    state.JsonIndex = true;
    state.DownAllow = links;
    state.BaseUrl = base;
    // The rows made ahead hide the entries and use four jobs; the others show them and use one.
    QCOMPARE(int(run(state, m_www, u"mp3.txt"_s, !ahead, ahead ? 4 : 1).status),
             int(RunOutcome::Status::Written));
    // Eight tracks from init(), tagged.mp3, and the hostile ones.
    const qsizetype tracks = 9 + OddNames::hostileTracks().size();
    // Asks the system with the bytes as they are, because many of these paths could not pass
    // through a QString unchanged.
    const auto exists = [](const QByteArray &path) {
        struct stat st = {};
        return ::stat(path.constData(), &st) == 0;
    };

    const QByteArrayList lines = TestTree::read(m_www + u"/mp3.m3u8"_s).split('\n');
    // A line end that got through from a name would add a line and break this count, and with it
    // the pairing used below.
    QCOMPARE(lines.size(), 2 + 2 * tracks); // "#EXTM3U", the entries, "" after the last line end
    // With details the title comes from the tags, their control characters blanked: "A 2J" and "T
    // " with its trailing space. Without details it is the file name, and the length is -1.
    QVERIFY(lines.contains(details ? QByteArray("#EXTINF:1,A 2J - T ")
                                   : QByteArray("#EXTINF:-1,tagged")));
    // The escapes are visible text in the title, a backslash and then x01, not the control
    // characters themselves.
    QVERIFY(lines.contains("#EXTINF:"_ba + (details ? "5" : "-1")
                           + ",ctrl \\x01 esc \\x1b del \\x7f"));
    // Starts after the header and goes two lines at a time, the title at i and its URL at i + 1.
    // The bound leaves out the empty last piece.
    for (qsizetype i = 1; i + 1 < lines.size(); i += 2) {
        QVERIFY2(lines.at(i).startsWith("#EXTINF:"), lines.at(i).constData());
        const QString title = QString::fromUtf8(lines.at(i));
        // printable() changes nothing more, so no character is left in the title that still needs
        // an escape.
        QVERIFY2(DiskNames::printable(title) == title, lines.at(i).constData());
        const QByteArray &url = lines.at(i + 1);
        const QByteArray start = links ? base.toUtf8() : QByteArray("file://");
        QVERIFY2(url.startsWith(start), url.constData());
        const QByteArray path = QByteArray::fromPercentEncoding(url.mid(start.size()));
        QVERIFY2(exists(links ? source + '/' + path : path), url.constData());
    }

    const QByteArray www = QFile::encodeName(m_www) + '/';
    const QJsonObject index
        = QJsonDocument::fromJson(TestTree::read(m_www + u"/mp3.json"_s)).object();
    qsizetype hrefs = 0;
    for (const QJsonValue &folder : index.value(u"folders"_s).toArray()) {
        // An href should be plain ASCII by now. A character outside Latin-1 would be lost in this
        // conversion, and the path would then not be found.
        const QByteArray href = folder[u"href"_s].toString().toLatin1();
        // The href is resolved from the index's own folder, so the "../" at its start is tested as
        // well.
        QVERIFY2(href.endsWith('/') && exists(www + QByteArray::fromPercentEncoding(href)),
                 href.constData());
        for (const QJsonValue &track : folder[u"tracks"_s].toArray()) {
            const QByteArray file = track[u"href"_s].toString().toLatin1();
            QVERIFY2(exists(www + QByteArray::fromPercentEncoding(file)), file.constData());
            ++hrefs;
        }
    }
    // The index must hold as many tracks as the playlist, which also shows that the loops did run.
    QCOMPARE(hrefs, tracks);
}

void TestSidecars::offWritesNothingBeside()
{
    MainFormState state;
    state.HTMLsupply = true;
    state.LISTINGtype = 2;
    // Details are read for the list, yet they do not bring a playlist or an index by themselves.
    state.Details = true;
    QCOMPARE(int(run(state, m_www, u"mp3.htm"_s).status), int(RunOutcome::Status::Written));
    QCOMPARE(QDir(m_www).entryList(QDir::Files | QDir::Hidden), QStringList({u"mp3.htm"_s}));
    // The page must not link a playlist that was not written.
    QVERIFY(!TestTree::read(m_www + u"/mp3.htm"_s).contains("m3u8"));
}

void TestSidecars::sidecarThatCannotBeWritten()
{
    // A folder where the playlist goes: the run says so before it writes
    // anything, the list included, and leaves nothing aside.
    QVERIFY(QDir().mkpath(m_www + u"/mp3.m3u8"_s));
    MainFormState state;
    state.Playlist = true;
    state.JsonIndex = true;
    const RunOutcome outcome = run(state, m_www, u"mp3.txt"_s);
    QCOMPARE(int(outcome.status), int(RunOutcome::Status::Failed));
    // The message has to name the path that was in the way.
    QVERIFY2(outcome.failure.contains(m_www + u"/mp3.m3u8"_s), qPrintable(outcome.failure));
    // The filter leaves folders out, so the one named mp3.m3u8 does not count. An empty result
    // means no list, no index and no temporary file.
    QCOMPARE(QDir(m_www).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestSidecars::sidecarsReplacedLikeTheList()
{
    // An old playlist keeps its permission bits; an index reached through a
    // link stays a link, its target replaced.
    const QString playlist = m_www + u"/mp3.m3u8"_s;
    // Outside www, so the replacement has to follow the link to another folder.
    const QString target = m_tmp->filePath(u"kept.json"_s);
    QVERIFY(TestTree::write(playlist, "old"));
    QVERIFY(
        QFile::setPermissions(playlist, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QVERIFY(TestTree::write(target, "old"));
    QVERIFY(QFile::link(target, m_www + u"/mp3.json"_s));

    MainFormState state;
    state.Playlist = true;
    state.JsonIndex = true;
    QCOMPARE(int(run(state, m_www, u"mp3.txt"_s).status), int(RunOutcome::Status::Written));
    // Qt reports the rights of the current user besides those of the owner. The test owns the
    // file, so ReadUser and WriteUser come with the owner's bits though they were not set above.
    QCOMPARE(QFile::permissions(playlist),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
                 | QFile::ReadGroup);
    QVERIFY(TestTree::read(playlist).startsWith("#EXTM3U\n"));
    QVERIFY(QFileInfo(m_www + u"/mp3.json"_s).isSymLink());
    // The new index is read at the link's target, which shows that the content went there and not
    // into a new file in the link's place.
    QVERIFY(TestTree::read(target).startsWith("{\n  \"generator\": \"Quillorn\""));
    // QDir::System also lists links whose target is gone, so a broken one could not hide here.
    QCOMPARE(QDir(m_www).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList({u"mp3.json"_s, u"mp3.m3u8"_s, u"mp3.txt"_s}));
}

// With more than one job, the files beside the list are written and synced
// by the run's pool, and the old files of megabytes they replace let go of
// there: the same bytes as with one job, and nothing left aside.
void TestSidecars::sameBytesForAnyJobs()
{
    // Enough tracks for each file to fill its buffer many times over.
    const QByteArray track = QFile::encodeName(m_source + u"/a cbr.mp3"_s);
    const QString many = m_source + u"/Many"_s;
    QVERIFY(QDir().mkpath(many));
    // Hard links to one file give 10000 names without the cost of copying 81083 bytes for each.
    for (int i = 0; i < 10000; ++i) {
        const QByteArray name = QFile::encodeName(many + u"/Track %1.mp3"_s.arg(i));
        QVERIFY(::link(track.constData(), name.constData()) == 0);
    }
    const MainFormState state = bothSidecars(true);
    // In name order, as the folder is listed below, and with the list first so that mid(1) leaves
    // the files beside it.
    const QStringList files {u"mp3.htm"_s, u"mp3.json"_s, u"mp3.m3u8"_s};
    QByteArrayList made[2];
    // One job fills made[0] and four fill made[1]. The folders j1 and j4 are equally deep, so
    // their hrefs are the same.
    for (const int jobs : {1, 4}) {
        const QString folder = m_www + u"/j%1"_s.arg(jobs);
        QVERIFY(QDir().mkpath(folder));
        // Old files of 3 MiB for the run to replace. The list gets none, as run() would remove it
        // first.
        for (const QString &file : files.mid(1))
            QVERIFY(TestTree::write(folder + u'/' + file, QByteArray(3 * 1024 * 1024, 'x')));
        QCOMPARE(int(run(state, folder, u"mp3.htm"_s, false, jobs).status),
                 int(RunOutcome::Status::Written));
        for (const QString &file : files)
            made[jobs == 1 ? 0 : 1].append(TestTree::read(folder + u'/' + file));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), files);
    }
    // More than 524288 bytes, so that the files are large enough for this test to mean something.
    // as_const keeps the loop from detaching the list.
    for (const QByteArray &file : std::as_const(made[0]))
        QVERIFY(file.size() > 2 * 256 * 1024);
    // Compared with == and reported by name, since the contents run to hundreds of kilobytes.
    for (int i = 0; i < files.size(); ++i)
        QVERIFY2(made[0][i] == made[1][i], qPrintable(files[i]));
}

// No window system is needed: the macro's main() uses a QCoreApplication. The include after it
// brings in the code moc makes for a Q_OBJECT class declared in a source file.
QTEST_GUILESS_MAIN(TestSidecars)
#include "tst_sidecars.moc"
