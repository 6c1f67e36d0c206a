// SPDX-License-Identifier: GPL-3.0-or-later
// A playlist written without links, opened as a local file by real players:
// mpv and VLC each play every entry, whatever its name holds.
#include "support/Mp3Files.h"
#include "support/OddNames.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

// Makes a folder of oddly named MP3 files, has the list program write a playlist of it, then lets
// each player run through that playlist and judges the run by its log and exit code. initTestCase
// does the costly part once and leaves the playlist's path and the expected count in m_playlist
// and m_tracks, which both rows of playEveryEntry read.
class TestPlayers final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void playEveryEntry_data();
    void playEveryEntry();
    void cleanupTestCase() { TestTree::removeTree(m_dir.path()); }

private:
    QTemporaryDir m_dir;
    QString m_playlist;
    int m_tracks = 0;
};

void TestPlayers::initTestCase()
{
    // A skip inside initTestCase skips the rows of both players too.
    const QString missing = Mp3Files::unavailable();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    // VLC refuses to run as root: there it runs as nobody, who must read
    // the tracks.
    QVERIFY(QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path())
                                                    | QFile::ReadOther | QFile::ExeOther));
    const QString source = m_dir.filePath(u"Music"_s);
    const QString www = m_dir.filePath(u"www"_s);
    QVERIFY(QDir().mkpath(source) && QDir().mkpath(www));
    const QString tone = m_dir.filePath(u"tone.mp3"_s);
    QString error;
    QVERIFY2(Mp3Files::encode(tone, 1, {u"-b"_s, u"64"_s}, &error), qPrintable(error));
    QVERIFY(OddNames::makeHostile(QFile::encodeName(source), TestTree::read(tone)));
    // Counted from the names made, not from the playlist, so an entry the list program leaves out
    // shows as a mismatch in playEveryEntry.
    m_tracks = int(OddNames::hostileTracks().size());

    QProcess list;
    list.setProcessChannelMode(QProcess::MergedChannels);
    list.start(QStringLiteral(QUILLORN_LIST_BINARY),
               {u"--type"_s, u"2"_s, u"--text"_s, u"--no-links"_s, u"--details"_s,
                u"--playlist"_s, u"--force"_s, u"--quiet"_s, source, www + u"/list.txt"_s});
    QVERIFY(list.waitForFinished(60000));
    QVERIFY2(list.exitCode() == 0, list.readAll().constData());
    m_playlist = www + u"/list.m3u8"_s;
    // Comes after the list run so that the playlist is covered as well; the capital X opens
    // folders without making plain files executable.
    QProcess::execute(u"chmod"_s, {u"-R"_s, u"a+rX"_s, m_dir.path()});
}

void TestPlayers::playEveryEntry_data()
{
    QTest::addColumn<QString>("player");
    QTest::addRow("mpv") << u"mpv"_s;
    QTest::addRow("vlc") << u"cvlc"_s;
}

void TestPlayers::playEveryEntry()
{
    QFETCH(QString, player);
    if (QStandardPaths::findExecutable(player).isEmpty())
        QSKIP(qPrintable(player + u" is not installed (scripts/setup installs it)"_s));
    const bool vlc = player == u"cvlc"_s;
    QStringList command;
    if (vlc && ::geteuid() == 0) {
        if (QStandardPaths::findExecutable(u"setpriv"_s).isEmpty())
            QSKIP("VLC does not run as root, and setpriv is not installed");
        // The player becomes an argument of setpriv and env; without a new HOME it would inherit
        // root's.
        command << u"setpriv"_s << u"--reuid=nobody"_s << u"--regid=nogroup"_s
                << u"--clear-groups"_s << u"env"_s << u"HOME=/nonexistent"_s;
    }
    if (vlc)
        command << player << u"-I"_s << u"dummy"_s << u"--ignore-config"_s << u"--no-dbus"_s << u"--aout=dummy"_s
                << u"--vout=dummy"_s << u"--play-and-exit"_s << u"--run-time=0.2"_s << u"-vv"_s;
    else
        command << player << u"--no-config"_s << u"--ao=null"_s << u"--vo=null"_s
                << u"--length=0.2"_s;
    command << m_playlist;
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    // start takes the arguments by reference, so it sees the list without its first element,
    // whichever argument is evaluated first.
    run.start(command.takeFirst(), command);
    QVERIFY(run.waitForFinished(240000));
    // A Playing line that opens the log has no newline before it, so it is added separately: three
    // tracks in mpv give two matches plus one. VLC must reach four for the same three, as it also
    // opens the playlist.
    const QString log = QString::fromUtf8(run.readAll());
    // Each entry opened, the playlist itself too for VLC; none that failed.
    const int opened = int(log.count(vlc ? u"' successfully opened"_s : u"\nPlaying: "_s))
        + (log.startsWith(u"Playing: "_s) ? 1 : 0);
    QVERIFY2(!log.contains(vlc ? u"can't be opened"_s : u"Failed to open"_s), qPrintable(log));
    QVERIFY2(run.exitCode() == 0, qPrintable(log));
    QCOMPARE(opened, m_tracks + (vlc ? 1 : 0));
}

QTEST_GUILESS_MAIN(TestPlayers)
#include "tst_players.moc"
