// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ChildProcess.h"
#include "support/FaultSupport.h"
#include "support/TestTree.h"

#include "listing/publish/ListPublisher.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace Faults;

namespace {

const QStringList htmlOptions {u"-t"_s, u"2"_s, u"--html"_s, u"--links"_s,
                               u"http://127.0.0.1/music/"_s};
const QStringList textOptions {u"-t"_s, u"2"_s, u"--text"_s};

QString warning(const QString &folder, const QString &reason)
{
    return u"quillorn-list: warning: cannot read folder, listed as empty: "_s + folder + u": "_s
        + reason + u'\n';
}

// A folder left in the middle: listed up to the sub-folder named "after".
QString partWarning(const QString &folder, const QString &after)
{
    return u"quillorn-list: warning: cannot read folder again after \""_s + after
        + u"\", listed in part (without the sub-folders that follow): "_s + folder + u'\n';
}

// A source and a copy of it as the run should see it: the copy's list is
// what the damaged source must give.
struct TwinTrees
{
    QString live;
    QString expected;
};

// In the copy an emptied folder is kept without its contents, and a left-out
// folder is not there at all.
bool makeTwins(const TwinTrees &trees, const QStringList &entries, const QStringList &emptied,
               const QStringList &leftOut)
{
    if (!TestTree::make(trees.live, entries))
        return false;
    QStringList copy;
    for (const QString &entry : entries) {
        QString kept = entry;
        for (const QString &folder : leftOut) {
            if (entry.startsWith(folder + u'/'))
                kept.clear();
        }
        for (const QString &folder : emptied) {
            if (!kept.isEmpty() && entry.startsWith(folder + u'/'))
                kept = folder + u'/';
        }
        if (!kept.isEmpty())
            copy.append(kept);
    }
    return TestTree::make(trees.expected, copy);
}

} // namespace

// Runs that do not go as planned: killed half-way, or walking a tree that
// changes or cannot be read. Killed, a run leaves the old list as it was; a
// folder that cannot be read is listed as empty and named.
class TestInterrupted final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void killedMidRun_data();
    void killedMidRun();
    void stoppedMidRun_data();
    void stoppedMidRun();
    void hangupLetsOneRunFinish();
    void terminalGoneMidRun_data();
    void terminalGoneMidRun();
    void folderRemovedDuringWalk_data();
    void folderRemovedDuringWalk();
    void unreadableFolder_data();
    void unreadableFolder();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString tagged(const QString &name) const
    {
        return path(name + u'-' + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    QTemporaryDir m_dir;
    QString m_library;
    QByteArray m_full;
};

void TestInterrupted::initTestCase()
{
    ::umask(022);
    QVERIFY(m_dir.isValid());
    QVERIFY(openToAll(m_dir.path()));
    QVERIFY(QDir().mkpath(path(u"home/.config"_s)));
    m_library = path(u"Library"_s);
    QVERIFY(TestTree::makeLibrary(m_library, 20, 10, 100));
    const Finished made = ListCommand(path(u"home"_s))
                              .run(htmlOptions + QStringList {m_library, path(u"full.htm"_s)});
    QCOMPARE(made.exitCode, 0);
    m_full = TestTree::read(path(u"full.htm"_s));
}

void TestInterrupted::killedMidRun_data()
{
    QTest::addColumn<int>("thirds"); // how far the run gets before the kill
    QTest::addColumn<bool>("oldList");
    QTest::addRow("at its first piece") << 0 << true;
    QTest::addRow("a third through") << 1 << true;
    QTest::addRow("two thirds through") << 2 << true;
    QTest::addRow("a third through, no old list") << 1 << false;
}

// Killed at any moment, a run leaves the old list byte for byte (no list
// where there was none) and nothing else beside it.
void TestInterrupted::killedMidRun()
{
    QFETCH(int, thirds);
    QFETCH(bool, oldList);
    const QString folder = tagged(u"killed"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString list = folder + u"/mp3.htm"_s;
    const QByteArray old = "<html>the old list, whole</html>";
    const qint64 point = m_full.size() * thirds / 3;

    bool killedMidRun = false;
    for (int attempt = 0; attempt < 3 && !killedMidRun; ++attempt) {
        QFile::remove(list);
        if (oldList)
            QVERIFY(TestTree::write(list, old));
        QProcess process;
        ListCommand(path(u"home"_s))
            .start(process, htmlOptions + QStringList {u"--force"_s, m_library, list});
        QVERIFY(process.waitForStarted());
        killedMidRun
            = waitForAside(process, folder, point) && asideSize(process, folder) < m_full.size();
        ::kill(pid_t(process.processId()), SIGKILL);
        const Finished run = finish(process);
        killedMidRun = killedMidRun && run.crashed;
    }
    QVERIFY2(killedMidRun, "every run ended before it could be killed");
    if (oldList)
        QCOMPARE(TestTree::read(list), old);
    else
        QVERIFY(!QFileInfo::exists(list));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             oldList ? QStringList {u"mp3.htm"_s} : QStringList());
}

void TestInterrupted::stoppedMidRun_data()
{
    QTest::addColumn<int>("signal");
    // A service manager's reload (stderr is no terminal here).
    QTest::addRow("SIGHUP") << int(SIGHUP);
    QTest::addRow("SIGTERM") << int(SIGTERM);
    QTest::addRow("SIGINT") << int(SIGINT);
}

void TestInterrupted::stoppedMidRun()
{
    QFETCH(int, signal);
    const QString list = tagged(u"stopped"_s) + u".htm"_s;
    // -q: the log says nothing while all goes well.
    const QStringList arguments = QStringList {u"--every"_s, u"60"_s, u"-q"_s} + htmlOptions
        + QStringList {m_library, list};

    bool stoppedMidRun = false;
    for (int attempt = 0; attempt < 3 && !stoppedMidRun; ++attempt) {
        QFile::remove(list);
        QProcess process;
        // As a shell's child would have them, whatever this test inherited.
        endsWithTest(process, [] {
            for (const int reset : {SIGHUP, SIGINT, SIGTERM})
                ::signal(reset, SIG_DFL);
        });
        ListCommand(path(u"home"_s)).start(process, arguments);
        QVERIFY(process.waitForStarted());
        const QString folder = QFileInfo(list).absolutePath();
        // Held while the list is written aside, before it is published.
        stoppedMidRun = waitForAside(process, folder, m_full.size() / 3);
        ::kill(pid_t(process.processId()), signal);
        stoppedMidRun = stoppedMidRun && !QFileInfo::exists(list);
        if (signal == SIGHUP) {
            // A reload: the run goes on to its end, the list is made again,
            // and the program stays until it is stopped.
            QTRY_COMPARE_WITH_TIMEOUT(TestTree::read(list), m_full, 60000);
            QVERIFY(process.state() == QProcess::Running);
            ::kill(pid_t(process.processId()), SIGTERM);
        }
        const Finished run = finish(process, 60000);
        QVERIFY2(!run.crashed, qPrintable(run.errText()));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.errText(), QString());
        // The run the signal met went on to its end: the whole list.
        QCOMPARE(TestTree::read(list), m_full);
    }
    QVERIFY2(stoppedMidRun, "every run ended before the signal was sent");
}

// A one-shot run that a reload or a closed terminal reaches: its list is
// finished and published whole, and it ends as if nothing came.
void TestInterrupted::hangupLetsOneRunFinish()
{
    const QString list = tagged(u"hangup-once"_s) + u".htm"_s;
    bool hungUpMidRun = false;
    for (int attempt = 0; attempt < 3 && !hungUpMidRun; ++attempt) {
        QFile::remove(list);
        QProcess process;
        endsWithTest(process, [] { ::signal(SIGHUP, SIG_DFL); });
        ListCommand(path(u"home"_s))
            .start(process, htmlOptions + QStringList {u"--force"_s, m_library, list});
        QVERIFY(process.waitForStarted());
        const QString folder = QFileInfo(list).absolutePath();
        hungUpMidRun = waitForAside(process, folder, m_full.size() / 3);
        ::kill(pid_t(process.processId()), SIGHUP);
        hungUpMidRun = hungUpMidRun && !QFileInfo::exists(list);
        const Finished run = finish(process, 60000);
        QVERIFY2(!run.crashed, qPrintable(run.errText()));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.errText(), QString());
        QCOMPARE(TestTree::read(list), m_full);
    }
    QVERIFY2(hungUpMidRun, "every run ended before the signal was sent");
}

void TestInterrupted::terminalGoneMidRun_data()
{
    QTest::addColumn<bool>("every");
    QTest::addColumn<int>("exitCode");
    // The progress that could not be shown is a failed write.
    QTest::addRow("one run") << false << 3;
    // A closed terminal also sends SIGHUP: the stop it asks for is no failure.
    QTest::addRow("--every, then SIGHUP") << true << 0;
}

void TestInterrupted::terminalGoneMidRun()
{
    QFETCH(bool, every);
    QFETCH(int, exitCode);
    const QString reference = path(u"full.txt"_s);
    QCOMPARE(ListCommand(path(u"home"_s))
                 .run(textOptions + QStringList {u"--force"_s, m_library, reference})
                 .exitCode,
             0);
    const QString list = tagged(u"terminal-gone"_s) + u".txt"_s;
    const QStringList arguments = (every ? QStringList {u"--every"_s, u"60"_s} : QStringList())
        + textOptions + QStringList {m_library, list};

    // stderr on a terminal, so that the progress line is drawn; only the
    // child's stderr holds it, so that closing the master ends it.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(master >= 0);
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(terminal >= 0);
    QProcess process;
    endsWithTest(process, [terminal] {
        ::dup2(terminal, STDERR_FILENO);
        ::signal(SIGHUP, SIG_DFL);
    });
    ListCommand(path(u"home"_s)).start(process, arguments);
    ::close(terminal);

    // Once the line shows, the terminal goes: every later write fails with EIO.
    QByteArray shown;
    const QDeadlineTimer deadline(30000);
    while (!shown.contains("\x1b[K") && !deadline.hasExpired()) {
        struct pollfd ready = {master, POLLIN, 0};
        char buffer[256];
        if (::poll(&ready, 1, 100) == 1) {
            const ssize_t count = ::read(master, buffer, sizeof buffer);
            if (count <= 0)
                break;
            shown.append(buffer, count);
        }
    }
    const bool held = pause(process);
    ::close(master);
    QVERIFY2(shown.contains("\x1b[K"), shown.constData());
    if (!held)
        QSKIP("the run ended before its terminal could be taken away");
    if (every)
        ::kill(pid_t(process.processId()), SIGHUP);
    resume(process);

    const Finished run = finish(process);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, exitCode);
    // Only the progress was lost: the list is whole.
    QCOMPARE(TestTree::read(list), TestTree::read(reference));
}

void TestInterrupted::folderRemovedDuringWalk_data()
{
    QTest::addColumn<QString>("big"); // a folder of 20,000 tracks, where the walk is held
    QTest::addColumn<QString>("removed"); // the folder removed meanwhile
    QTest::addColumn<QStringList>("emptied");
    QTest::addColumn<QStringList>("leftOut");
    QTest::addColumn<QStringList>("warned"); // "folder", or "folder|after" when listed in part

    // Z's files are already read when it goes: they are listed, its
    // sub-folder is not.
    QTest::addRow("folder being listed") << u"Z"_s << u"Z"_s << QStringList {u"Z/sub"_s}
                                         << QStringList {} << QStringList {u"Z/sub"_s};
    // The way back from Z/big leads through Z, which is gone: the walk goes
    // on from the source, behind Z. Z itself was listed up to big.
    QTest::addRow("folder above the one being listed")
        << u"Z/big"_s << u"Z"_s << QStringList {} << QStringList {u"Z/sub"_s}
        << QStringList {u"Z|big"_s};
    // Gone before the walk reaches it: no entry, nothing to report.
    QTest::addRow("folder not reached yet")
        << u"A"_s << u"Zebra"_s << QStringList {} << QStringList {u"Zebra"_s} << QStringList {};
}

void TestInterrupted::folderRemovedDuringWalk()
{
    QFETCH(QString, big);
    QFETCH(QString, removed);
    QFETCH(QStringList, emptied);
    QFETCH(QStringList, leftOut);
    QFETCH(QStringList, warned);

    // Long names: the stretch of the list where the walk can be held is
    // some 3 MB, so that a fast walk on a busy machine is still caught in it.
    const QString longName = u" of a folder long to list"_s.repeated(6);
    QStringList entries {u"A/a.mp3"_s, u"Z/sub/s.mp3"_s, u"Zebra/after.mp3"_s};
    for (int i = 1; i <= 20000; ++i)
        entries.append(big + u"/t"_s + QString::number(i) + longName + u".mp3"_s);
    const TwinTrees trees {tagged(u"live"_s), tagged(u"expected"_s)};
    QVERIFY(makeTwins(trees, entries, emptied, leftOut));
    const ListCommand list(path(u"home"_s));
    const QString expectedList = trees.expected + u".txt"_s;
    QCOMPARE(list.run(textOptions + QStringList {trees.expected, expectedList}).exitCode, 0);
    const QByteArray expected = TestTree::read(expectedList);
    // The list outgrows the publisher's buffer many times over, so that the
    // walk can be held well inside the big folder.
    const QByteArray nameEnd = longName.toUtf8() + "\r\n";
    const qsizetype holdAt = expected.indexOf(QByteArray("\r\nt100").append(nameEnd));
    const qsizetype tooLate = expected.indexOf(QByteArray("\r\nt19000").append(nameEnd));
    QVERIFY(holdAt > 0 && tooLate > holdAt);

    const QString listPath = trees.live + u".txt"_s;
    Finished run;
    bool heldInside = false;
    for (int attempt = 0; attempt < 5 && !heldInside; ++attempt) {
        QFile::remove(listPath);
        QProcess process;
        list.start(process, textOptions + QStringList {trees.live, listPath});
        QVERIFY(process.waitForStarted());
        const QString folder = QFileInfo(listPath).absolutePath();
        if (waitForAside(process, folder, holdAt) && pause(process)) {
            // What is on disk lags the walk by less than two buffers: one
            // being written, the next being filled.
            heldInside = asideSize(process, folder) + 2 * ListPublisher::bufferSize < tooLate;
            if (heldInside)
                QVERIFY(QDir(trees.live + u'/' + removed).removeRecursively());
            resume(process);
        }
        run = finish(process);
    }
    QVERIFY2(heldInside, "every run left the big folder before it could be held there");
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 0);
    QString warnings;
    for (const QString &folder : std::as_const(warned)) {
        const QStringList parts = folder.split(u'|');
        warnings += parts.size() == 2 ? partWarning(trees.live + u'/' + parts.at(0), parts.at(1))
                                      : warning(trees.live + u'/' + folder,
                                                    u"No such file or directory"_s);
    }
    QCOMPARE(run.errText(), warnings);
    QCOMPARE(TestTree::read(listPath), expected);
}

void TestInterrupted::unreadableFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("emptied");
    QTest::addColumn<QStringList>("warned");

    QTest::addRow("no permission at all")
        << u"Jazz"_s << 0000 << QStringList {u"Jazz"_s} << QStringList {u"Jazz"_s};
    QTest::addRow("enter but not read")
        << u"Jazz"_s << 0111 << QStringList {u"Jazz"_s} << QStringList {u"Jazz"_s};
    // Its names can be read, but nothing in it can be opened.
    QTest::addRow("read but not enter")
        << u"Jazz"_s << 0444 << QStringList {u"Jazz/Live"_s} << QStringList {u"Jazz/Live"_s};
    QTest::addRow("nested, no permission")
        << u"Jazz/Live"_s << 0000 << QStringList {u"Jazz/Live"_s} << QStringList {u"Jazz/Live"_s};
}

void TestInterrupted::unreadableFolder()
{
    QFETCH(QString, folder);
    QFETCH(int, mode);
    QFETCH(QStringList, emptied);
    QFETCH(QStringList, warned);
    const QString unavailable = unprivilegedUnavailable();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(u"permissions bind only an unprivileged user: "_s + unavailable));

    const QStringList entries {u"Alpha.mp3"_s,           u"Jazz/Blue.mp3"_s,
                               u"Jazz/Live/Night.mp3"_s, u"Jazz/Live/Deeper/x.mp3"_s,
                               u"Pop/Hit.mp3"_s,         u"Rock/"_s};
    const TwinTrees trees {tagged(u"live"_s), tagged(u"expected"_s)};
    QVERIFY(makeTwins(trees, entries, emptied, {}));
    ListCommand list(path(u"home"_s));
    const QString expectedList = trees.expected + u".txt"_s;
    QCOMPARE(list.run(textOptions + QStringList {trees.expected, expectedList}).exitCode, 0);

    const QString out = tagged(u"out"_s);
    QVERIFY(QDir().mkpath(out));
    QVERIFY(openToAll(out, true));
    const QByteArray locked = QFile::encodeName(trees.live + u'/' + folder);
    QVERIFY(::chmod(locked.constData(), mode_t(mode)) == 0);
    list.setUnprivileged(true);
    const Finished run = list.run(textOptions + QStringList {trees.live, out + u"/mp3.txt"_s});
    ::chmod(locked.constData(), 0755);

    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 0);
    QString warnings;
    for (const QString &name : std::as_const(warned))
        warnings += warning(trees.live + u'/' + name, u"Permission denied"_s);
    QCOMPARE(run.errText(), warnings);
    QCOMPARE(TestTree::read(out + u"/mp3.txt"_s), TestTree::read(expectedList));
}

QTEST_GUILESS_MAIN(TestInterrupted)
#include "tst_interrupted.moc"
