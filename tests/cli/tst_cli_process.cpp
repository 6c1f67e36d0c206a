// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ChildProcess.h"
#include "support/Mp3Files.h"
#include "support/TestJobs.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// As a shell's child would have them, whatever this test inherited.
void resetStopSignals()
{
    // An ignored signal stays ignored across exec, while a handler falls back to the default
    // there. So it is inherited ignoring that has to be undone, as when the tests themselves run
    // under nohup.
    for (const int signal : {SIGHUP, SIGINT, SIGTERM})
        ::signal(signal, SIG_DFL);
}

// What stdout is for the child: with Full it is /dev/full, where writes fail with ENOSPC; with
// Closed descriptor 1 is closed before the program starts, so writes fail with EBADF.
enum class Output { Full, Closed };

// Runs command under strace and gives the stems of the .mp3 files directly
// in folder that it opened; false, with why in error, when it failed.
bool tracksOpened(const QString &strace, const QStringList &command, const QProcessEnvironment &env,
                  const QString &folder, QSet<QString> *opened, QString *error)
{
    // The trace goes to a file here rather than to stderr, so that stderr keeps what the command
    // or strace has to say for the error text. The folder goes away on return.
    QTemporaryDir work;
    const QString trace = work.filePath(u"trace"_s);
    // LeakSanitizer, in a sanitized build, cannot work under a tracer;
    // every untraced run keeps it.
    QProcessEnvironment traced = env;
    // Options are separated by colons and a later one wins, so the addition stands last: "a=1"
    // becomes "a=1:detect_leaks=0", and an empty value becomes "detect_leaks=0" alone.
    const QString asan = traced.value(u"ASAN_OPTIONS"_s);
    traced.insert(u"ASAN_OPTIONS"_s,
                  asan + (asan.isEmpty() ? u""_s : u":"_s) + u"detect_leaks=0"_s);
    // With -f the threads and children of the command are traced too, so a track opened by a
    // reading-ahead thread counts. All three open calls are named because a library may use one or
    // another of them.
    QProcess process;
    process.setProcessEnvironment(traced);
    process.start(
        strace,
        QStringList {u"-f"_s, u"-qq"_s, u"-e"_s, u"trace=open,openat,openat2"_s, u"-o"_s, trace}
            + command);
    // strace ends with the exit status of the command it traced, so one test covers a program that
    // failed as well as a tracer that did. A strace that cannot start makes waitForFinished()
    // return false.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        *error
            = u"the traced run failed: "_s + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    // Lines as: 123 openat(AT_FDCWD, "/path/a cbr.mp3", O_RDONLY) = 3
    const QByteArray prefix = '"' + QFile::encodeName(folder) + '/';
    // Cleared only after a good run: a caller may pass the same set again and finds nothing left
    // from the run before, but after a failure the set still holds its old content.
    opened->clear();
    for (const QByteArray &line : TestTree::read(trace).split('\n')) {
        // The prefix takes in the opening quote and the final slash, so it matches a path that
        // begins with folder, and not the opening of the folder itself. For folder /tmp/m, the
        // text "/tmp/m/a cbr.mp3" gives a cbr. The result of the call is not looked at: a failed
        // open counts too, and several opens of a track make one entry.
        const qsizetype from = line.indexOf(prefix);
        const qsizetype to = line.indexOf(".mp3\"", from);
        if (from >= 0 && to > from)
            opened->insert(
                QString::fromUtf8(line.mid(from + prefix.size(), to - from - prefix.size())));
    }
    return true;
}

} // namespace

// Lets Output be the type of a test data column, through addColumn and QFETCH. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Output)

// quillorn-list as a real process: what only a process shows (signals, exit
// status, the per-user store found through the environment).
class TestCliProcess final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this slot first, then the others in the order they are declared. A slot ending
    // in _data fills the table for the test of the same name, which then runs once a row.
    void initTestCase();
    void everyStopsCleanlyOnSignal_data();
    void everyStopsCleanlyOnSignal();
    void watchLimitFallsBackToPeriodicRuns_data();
    void watchLimitFallsBackToPeriodicRuns();
    void hangupIgnoredAtStartStaysIgnored();
    void serviceLogLines_data();
    void serviceLogLines();
    void journalPrioritiesAndFailures();
    void hangupReloads_data();
    void hangupReloads();
    void unwritableOutput_data();
    void unwritableOutput();
    // Leaves an OSK.conf in the home folder that later tests share. Those declared after it
    // therefore run with these settings in the store, and pass flags such as --text, --lang and -t
    // to fix what they depend on. A test that relies on the defaults belongs before it.
    void readsTheDesktopProgramsStore();
    void twoProgramsShareTheDetailsCache();
    void rerunOpensOnlyChangedTracks_data();
    void rerunOpensOnlyChangedTracks();

private:
    QProcessEnvironment environment() const;

    // One tree for the whole run: the Music folder, the home folder and the lists. What a test
    // leaves in it is seen by the next ones, so tests remove an old list before they wait for a
    // new one, and take away the tracks they add for a while.
    QTemporaryDir m_dir;
};

void TestCliProcess::initTestCase()
{
    // When a check fails in here, Qt Test runs none of the test functions, so they can count on
    // the folder and the two tracks.
    QVERIFY(m_dir.isValid());
    QDir().mkpath(m_dir.filePath(u"Music/Jazz"_s));
    QDir().mkpath(m_dir.filePath(u"home/.config"_s));
    // Empty files are enough for the tests that look at names and folders only. Those that need
    // lengths and bit rates encode tracks of their own, in other folders.
    for (const QString &name : {u"Music/A.mp3"_s, u"Music/Jazz/B.mp3"_s}) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

QProcessEnvironment TestCliProcess::environment() const
{
    // Starts from the environment of the test, so that PATH and any sanitizer options reach the
    // child. Home and settings then move into the temporary folder, so that the user's own store
    // cannot change a result.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, m_dir.filePath(u"home"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, m_dir.filePath(u"home/.config"_s));
    // The cache goes where HOME puts it, whatever the shell running the tests has set.
    env.remove(u"XDG_CACHE_HOME"_s);
    return env;
}

void TestCliProcess::everyStopsCleanlyOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QStringList>("mode");
    // The interval is in minutes, so the second periodic run lies beyond the ten-second waits and
    // the signal meets a program that is waiting between runs.
    const QStringList every {u"--every"_s, u"1"_s};
    const QStringList watch {u"--watch"_s};
    QTest::addRow("every, SIGTERM") << int(SIGTERM) << every;
    QTest::addRow("every, SIGINT") << int(SIGINT) << every;
    QTest::addRow("watch, SIGTERM") << int(SIGTERM) << watch;
    QTest::addRow("watch, SIGINT") << int(SIGINT) << watch;
}

void TestCliProcess::everyStopsCleanlyOnSignal()
{
    QFETCH(int, signal);
    QFETCH(QStringList, mode);
    const QString list = m_dir.filePath(u"every.txt"_s);
    // The rows share this name. A list left by the row before would satisfy the waits below before
    // this process had written anything.
    QFile::remove(list);
    QProcess process;
    process.setProcessEnvironment(environment());
    endsWithTest(process, resetStopSignals);
    // -q: of the log only what went wrong, so nothing here.
    process.start(QStringLiteral(QUILLORN_LIST_BINARY),
                  mode + QStringList {u"-q"_s, u"-t"_s, u"2"_s, m_dir.filePath(u"Music"_s), list});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile(list).size() > 0 && QFile::exists(list), 10000);
    // The first run is complete before the signal is seen.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The file is opened afresh at each try, so the check sees what is there at that
            // moment and simply tries again while the list cannot be opened or is incomplete.
            QFile file(list);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("Download Quillorn");
        }(),
        10000);
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(10000));
    // A process killed by the signal itself would be reported as CrashExit. NormalExit with status
    // 0 shows that the program caught the signal and ended by its own path.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

void TestCliProcess::watchLimitFallsBackToPeriodicRuns_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QByteArray>("said");
    // The 7 is the value the test gives to --every, so the message is checked to name the interval
    // in force. The French row spells its accented letters as UTF-8 bytes, since stderr is
    // compared as bytes.
    QTest::addRow("en") << u"en"_s
                        << QByteArray("quillorn-list: the system's limit of folder watches is "
                                      "reached (fs.inotify.max_user_watches): the list is made "
                                      "again every 7 minutes\n");
    QTest::addRow("fr") << u"fr"_s
                        << QByteArray("quillorn-list: la limite du syst\xc3\xa8me pour surveiller "
                                      "les r\xc3\xa9pertoires est atteinte "
                                      "(fs.inotify.max_user_watches) : la liste est refaite "
                                      "toutes les 7 minutes\n");
}

void TestCliProcess::watchLimitFallsBackToPeriodicRuns()
{
    QFETCH(QString, lang);
    QFETCH(QByteArray, said);
    // A user namespace of its own gives the run a watch limit of its own:
    // two watches, for a tree of three folders.
    QProcess probe;
    // With -r the user is mapped to root inside the new namespace, which the write to
    // max_inotify_watches needs. The probe runs true in the same kind of namespace; a missing
    // unshare ends in the same skip as a refused one.
    probe.start(u"unshare"_s, {u"-U"_s, u"-r"_s, u"true"_s});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit
        || probe.exitCode() != 0)
        QSKIP("no user namespaces here (unshare -U -r)");

    const QString list = m_dir.filePath(u"watched.txt"_s);
    QFile::remove(list);
    // The third folder beside Music and Jazz: without it two watches would be enough and the limit
    // would not be reached. It stays in the tree for the tests that follow.
    QDir().mkpath(m_dir.filePath(u"Music/Pop"_s));
    QProcess process;
    process.setProcessEnvironment(environment());
    // bytesAvailable() looks at the current read channel, which is stdout unless set otherwise.
    // The wait for the message below needs it to be stderr.
    process.setReadChannel(QProcess::StandardError);
    // sh -c takes the first argument after the script as $0, here the program, and the others as
    // $@. Both unshare, without a fork option, and the shell's exec keep the process id, so the
    // SIGTERM sent below reaches quillorn-list itself. The && keeps the program from running with
    // the normal limit when the write fails.
    process.start(u"unshare"_s,
                  {u"-U"_s, u"-r"_s, u"sh"_s, u"-c"_s,
                   u"echo 2 > /proc/sys/user/max_inotify_watches && exec \"$0\" \"$@\""_s,
                   QStringLiteral(QUILLORN_LIST_BINARY), u"-q"_s, u"--lang"_s, lang, u"--watch"_s,
                   u"--every"_s, u"7"_s, u"-t"_s, u"2"_s, m_dir.filePath(u"Music"_s), list});
    QVERIFY(process.waitForStarted());
    // Said once, and the list is made all the same.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QFile file(list);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("Quillorn Build");
        }(),
        10000);
    // Also ends when the process has gone, so that an early exit is reported by the checks below
    // and not by a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(process.bytesAvailable() > 0 || process.state() != QProcess::Running,
                             10000);
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    // One line, after its time stamp.
    const QByteArray err = process.readAllStandardError();
    // A single newline shows that the message came once, not once for each folder that got no
    // watch.
    QCOMPARE(err.count('\n'), 1);
    QVERIFY2(err.endsWith(QByteArray(' ' + said)), err.constData());
}

void TestCliProcess::hangupIgnoredAtStartStaysIgnored()
{
    // nohup quillorn-list --every …: the terminal may go, the program stays.
    const QString list = m_dir.filePath(u"nohup.txt"_s);
    QFile::remove(list);
    QProcess process;
    process.setProcessEnvironment(environment());
    // The order matters: the reset would undo SIG_IGN if it came second. SIGTERM has to be back at
    // its default because the test ends the program with it.
    endsWithTest(process, [] {
        resetStopSignals();
        ::signal(SIGHUP, SIG_IGN);
    });
    process.start(QStringLiteral(QUILLORN_LIST_BINARY),
                  {u"--every"_s, u"1"_s, m_dir.filePath(u"Music"_s), list});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile(list).size() > 0, 10000);
    ::kill(pid_t(process.processId()), SIGHUP);
    // waitForFinished() returns false when the time is up, so the program is still alive a full
    // second after the SIGHUP.
    QVERIFY(!process.waitForFinished(1000));
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
}

void TestCliProcess::serviceLogLines_data()
{
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QStringList>("expected"); // a pattern a line, in order
    const QString stamp
        = u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d) quillorn-list: "_s;
    // One digit for each count is enough, as the shared tree holds fewer than ten tracks and
    // folders. The French pattern below has a comma in the seconds where this one has a point.
    const QString listed
        = stamp + u"listed \\S+/log.txt in \\d+\\.\\d\\d s \\(tracks: \\d, folders: \\d\\)$"_s;
    const QString stop = stamp + u"stopped by SIGTERM$"_s;
    QTest::addRow("every") << QStringList {u"--every"_s, u"5"_s}
                           << QStringList {
                                  stamp + u"listing \\S+/Music into \\S+/log.txt, every 5 min$"_s,
                                  listed, stop};
    // Two listed lines: the run at the start, and the one set off by the Late.mp3 that the test
    // adds when the flags contain --watch.
    QTest::addRow("watch") << QStringList {u"--watch"_s}
                           << QStringList {stamp + u"watching \\S+/Music for \\S+/log.txt$"_s,
                                           listed, listed, stop};
    QTest::addRow("watch, verbose")
        << QStringList {u"--watch"_s, u"-v"_s}
        << QStringList {stamp + u"watching "_s, listed, stamp + u"changed: \\S+/Music/Late.mp3$"_s,
                        stamp + u"changes below SOURCE have settled: listing again$"_s, listed,
                        stop};
    QTest::addRow("watch, quiet") << QStringList {u"--watch"_s, u"-q"_s} << QStringList {};
    QTest::addRow("watch, French")
        << QStringList {u"--watch"_s, u"--lang"_s, u"fr"_s}
        << QStringList {
               stamp + u"surveille \\S+/Music, liste \\S+/log.txt$"_s,
               stamp
                   + u"liste \\S+/log.txt faite en \\d+,\\d\\d s \\(pistes : \\d, répertoires : \\d\\)$"_s,
               stamp + u"liste "_s, stamp + u"arrêt sur SIGTERM$"_s};
}

// What an administrator reads of a long-running mode: the start, each run,
// the stop, one line each.
void TestCliProcess::serviceLogLines()
{
    QFETCH(QStringList, flags);
    QFETCH(QStringList, expected);
    const QString list = m_dir.filePath(u"log.txt"_s);
    QFile::remove(list);
    // If a failed row had left this track behind, the first list would already show it, and the
    // wait for it would prove nothing about the watch.
    QFile::remove(m_dir.filePath(u"Music/Late.mp3"_s));
    QProcess process;
    process.setProcessEnvironment(environment());
    endsWithTest(process, resetStopSignals);
    process.start(QStringLiteral(QUILLORN_LIST_BINARY),
                  flags + QStringList {u"-t"_s, u"2"_s, m_dir.filePath(u"Music"_s), list});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(TestTree::read(list).contains("Quillorn Build"), 10000);
    if (flags.contains(u"--watch"_s)) {
        {
            // The inner block closes the file before the wait starts, so the change is complete by
            // the time the list is checked for it.
            QFile late(m_dir.filePath(u"Music/Late.mp3"_s));
            QVERIFY(late.open(QIODevice::WriteOnly));
        }
        QTRY_VERIFY_WITH_TIMEOUT(TestTree::read(list).contains("Late"), 10000);
    }
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Done before the checks on the log, since a failing check returns at once and would leave the
    // track for the next row.
    QFile::remove(m_dir.filePath(u"Music/Late.mp3"_s));
    const QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
    // The counts are compared first because the loop reads expected.at(i) for each line. On a
    // mismatch the whole log is shown, as the wrong line alone would say little.
    QVERIFY2(lines.size() == expected.size(), qPrintable(err));
    for (qsizetype i = 0; i < lines.size(); ++i)
        QVERIFY2(QRegularExpression(expected.at(i)).match(lines.at(i)).hasMatch(),
                 qPrintable(lines.at(i) + u"\n  does not match\n"_s + expected.at(i)));
}

// Under systemd, stderr is the journal's stream, named in JOURNAL_STREAM:
// no time stamps, each line's priority in front. A service whose runs keep
// failing ends, so that Restart= can act.
void TestCliProcess::journalPrioritiesAndFailures()
{
    // The folder does not exist, so the first run fails to write its list. With --max-failures 1
    // that one failure ends the program, and the test need not wait a minute for a second run.
    const QString missing = m_dir.filePath(u"no-such-folder/index.txt"_s);
    QProcess process;
    process.setProcessEnvironment(environment());
    endsWithTest(process, resetStopSignals);
    // The variable names the pipe that stderr is, as systemd sets it.
    process.start(u"sh"_s,
                  {u"-c"_s,
                   u"JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/2) exec \"$0\" \"$@\""_s,
                   QStringLiteral(QUILLORN_LIST_BINARY), u"--every"_s, u"1"_s, u"--max-failures"_s,
                   u"1"_s, m_dir.filePath(u"Music"_s), missing});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 3);
    const QStringList lines
        = QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    // The numbers in angle brackets are syslog priorities, 6 for information and 3 for an error.
    // The start is logged with the one, the failed write and the stop it causes with the other.
    QVERIFY2(lines.at(0).startsWith(u"<6>quillorn-list: listing "_s), qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1),
             u"<3>quillorn-list: the list could not be written: "_s + missing
                 + u": No such file or directory"_s);
    QCOMPARE(lines.at(2), u"<3>quillorn-list: stopped after failed runs in a row: 1"_s);

    // A variable inherited by a program whose stderr is elsewhere is not the journal's.
    QProcessEnvironment env = environment();
    // A device and inode pair that is not the one of the stderr pipe. The program has to compare
    // the two, not just see that the variable is set.
    env.insert(u"JOURNAL_STREAM"_s, u"1:1"_s);
    process.setProcessEnvironment(env);
    process.start(
        QStringLiteral(QUILLORN_LIST_BINARY),
        {u"--every"_s, u"1"_s, u"--max-failures"_s, u"1"_s, m_dir.filePath(u"Music"_s), missing});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 3);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(!err.contains("<3>") && !err.contains("<6>"), err.constData());
}

void TestCliProcess::hangupReloads_data()
{
    QTest::addColumn<QStringList>("mode");
    // At 30 minutes no periodic run falls within the test, so a new list can come only from the
    // SIGHUP.
    QTest::addRow("every") << QStringList {u"--every"_s, u"30"_s};
    QTest::addRow("watch") << QStringList {u"--watch"_s};
}

// SIGHUP, a service manager's reload: the settings read again, the flags
// still over them, the list made again, and the program goes on.
void TestCliProcess::hangupReloads()
{
    QFETCH(QStringList, mode);
    const QString settings = m_dir.filePath(u"service.conf"_s);
    // Truncating drops the keys of the earlier text, and the file is closed on return, so the
    // settings are complete on disk before a signal asks for them.
    const auto store = [&](const QByteArray &text) {
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[QUOR]\n" + text);
    };
    store("HTML=Non\nListingType=0\n");
    const QString list = m_dir.filePath(u"reload.htm"_s);
    QFile::remove(list);
    QProcess process;
    process.setProcessEnvironment(environment());
    endsWithTest(process, resetStopSignals);
    process.start(QStringLiteral(QUILLORN_LIST_BINARY),
                  mode
                      + QStringList {u"--settings"_s, settings, u"--title"_s, u"Flag title"_s,
                                     m_dir.filePath(u"Music"_s), list});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(TestTree::read(list).contains("Download Quillorn"), 10000);
    QVERIFY(!TestTree::read(list).contains("<html>"));

    // The title is given both here and by --title. The list must show Flag title, while the HTML
    // form and the links built on BaseUrl can come only from the file, so both halves of the
    // reload are seen.
    store("HTML=Oui\nListingType=2\nTitleHTML=Stored title\nDownAllow=Oui\n"
          "BaseUrl=http://music.example/\n");
    ::kill(pid_t(process.processId()), SIGHUP);
    QTRY_VERIFY_WITH_TIMEOUT(TestTree::read(list).contains("<title>Flag title</title>"), 10000);
    QVERIFY(TestTree::read(list).contains("href=\"http://music.example/Jazz/B.mp3\""));
    QCOMPARE(process.state(), QProcess::Running);
    if (mode.contains(u"--watch"_s)) {
        // The folders below SOURCE are watched now that the list shows them.
        const QString late = m_dir.filePath(u"Music/Jazz/Reloaded.mp3"_s);
        {
            QFile file(late);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QTRY_VERIFY_WITH_TIMEOUT(TestTree::read(list).contains("Jazz/Reloaded.mp3"), 10000);
        QFile::remove(late);
    }

    // A settings file gone is said; the run goes on with what it had.
    QFile::remove(settings);
    ::kill(pid_t(process.processId()), SIGHUP);
    // Each read empties the buffer, so the pieces are collected: a message that arrives in two
    // parts is still found whole.
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT(
        (said += process.readAllStandardError()).contains("settings not reloaded"), 10000);
    QCOMPARE(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
}

void TestCliProcess::unwritableOutput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Output>("output");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("err");

    // The ends of these lines are the system's texts for ENOSPC and EBADF. The rows expect status
    // 3 for output that could not be written, 2 for wrong usage and 0 for a list that was made.
    const QByteArray full = "quillorn-list: write error: No space left on device\n";
    const QByteArray closed = "quillorn-list: write error: Bad file descriptor\n";
    QTest::addRow("--help, full disk") << QStringList {u"--help"_s} << Output::Full << 3 << full;
    QTest::addRow("--version, full disk")
        << QStringList {u"--version"_s} << Output::Full << 3 << full;
    QTest::addRow("--help, closed") << QStringList {u"--help"_s} << Output::Closed << 3 << closed;
    QTest::addRow("--version, closed")
        << QStringList {u"--version"_s} << Output::Closed << 3 << closed;
    // A list run prints nothing on stdout: a closed one is no error, and
    // the descriptor is never handed to a file the run opens.
    QTest::addRow("list, closed") << QStringList {u"-f"_s, u"-t"_s, u"2"_s} << Output::Closed << 0
                                  << QByteArray();
    // The usage error keeps its own status.
    QTest::addRow("usage error, closed")
        << QStringList {u"--bogus"_s} << Output::Closed << 2
        << QByteArray("Try 'quillorn-list --help' for more information.\n");
}

void TestCliProcess::unwritableOutput()
{
    QFETCH(QStringList, arguments);
    QFETCH(Output, output);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, err);

    const QString list = m_dir.filePath(u"unwritable.txt"_s);
    QFile::remove(list);
    // Of the rows only the list run has -f, and it alone needs a source and a target. They are
    // added here because the paths depend on the temporary folder.
    if (arguments.contains(u"-f"_s))
        arguments << m_dir.filePath(u"Music"_s) << list;
    QProcess process;
    process.setProcessEnvironment(environment());
    if (output == Output::Full)
        process.setStandardOutputFile(u"/dev/full"_s);
    else
        endsWithTest(process, [] { ::close(STDOUT_FILENO); });
    process.start(QStringLiteral(QUILLORN_LIST_BINARY), arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QByteArray said = process.readAllStandardError();
    // An empty expectation means silence. Otherwise only the end is compared, so a usage error may
    // say what was wrong before its closing hint.
    QVERIFY2(err.isEmpty() ? said.isEmpty() : said.endsWith(err), said.constData());
    QCOMPARE(process.exitCode(), exitCode);
    // A new file takes the lowest free descriptor, which is 1 when stdout is closed. Reading the
    // list back shows that it was written properly in that state.
    if (exitCode == 0) {
        QFile file(list);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("Jazz"));
    }
}

void TestCliProcess::readsTheDesktopProgramsStore()
{
    // The desktop program's store: organisation OSK, group QUOR.
    QFile ini(m_dir.filePath(u"home/.config/OSK.conf"_s));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The command below has no option at all, so the HTML form, the title, the language and the
    // depth can come only from this store.
    ini.write("[QUOR]\nHTML=Oui\nTitleHTML=From the store\nLangue=1\nListingType=0\n");
    ini.close();

    const QString list = m_dir.filePath(u"stored.htm"_s);
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(QUILLORN_LIST_BINARY), {m_dir.filePath(u"Music"_s), list});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    QFile file(list);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray html = file.readAll();
    QVERIFY(html.startsWith("<html><head><meta charset=\"utf-8\"><title>From the store</title>"));
    // The French heading comes from Langue=1. The missing Jazz below comes from ListingType=0,
    // which leaves out the subfolder.
    QVERIFY(html.contains("FICHIERS"));
    QVERIFY(!html.contains("Jazz"));
}

void TestCliProcess::twoProgramsShareTheDetailsCache()
{
    const QString missing = Mp3Files::unavailable();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    const QString folder = m_dir.filePath(u"Shared"_s);
    QVERIFY(QDir().mkpath(folder));
    QString error;
    const QString first = folder + u"/track 1.mp3"_s;
    // One second at 128 kb/s, which is what the row of each copy must show further down as 0:01
    // and 128 kb/s.
    QVERIFY2(Mp3Files::encode(first, 1, {u"-b"_s, u"128"_s, u"--tt"_s, u"Tone"_s}, &error),
             qPrintable(error));
    // Copies: each its own file, so that both programs read and store all of them.
    constexpr int tracks = 400;
    for (int i = 2; i <= tracks; ++i)
        QVERIFY(QFile::copy(first, folder + u"/track %1.mp3"_s.arg(i)));

    QProcess a;
    QProcess b;
    const QString listA = m_dir.filePath(u"shared-a.txt"_s);
    const QString listB = m_dir.filePath(u"shared-b.txt"_s);
    // Both are started before either is waited for, so that they work on the one cache at the same
    // time. The pair holds pointers because a QProcess cannot be copied.
    for (auto [process, list] : {std::pair {&a, listA}, std::pair {&b, listB}}) {
        process->setProcessEnvironment(environment());
        process->start(QStringLiteral(QUILLORN_LIST_BINARY),
                       {u"--details"_s, u"--no-time"_s, u"--text"_s, u"--lang"_s, u"en"_s, u"-t"_s,
                        u"0"_s, u"--no-links"_s, u"-f"_s, folder, list});
    }
    for (QProcess *process : {&a, &b}) {
        QVERIFY(process->waitForFinished(120000));
        QCOMPARE(process->exitCode(), 0);
        QCOMPARE(process->readAllStandardError(), QByteArray());
    }
    QFile fileA(listA);
    QFile fileB(listB);
    QVERIFY(fileA.open(QIODevice::ReadOnly) && fileB.open(QIODevice::ReadOnly));
    const QByteArray bytes = fileA.readAll();
    // Same folder and same flags, with --no-time among them, so the two lists must agree byte for
    // byte whichever program read or stored a track.
    QCOMPARE(bytes, fileB.readAll());
    QVERIFY2(bytes.contains("track 400\t0:01\t128 kb/s\t"), bytes.right(400).constData());
    // 400 tracks of about a second make some 400 s, or 6:40. Encoded tracks can run a little over
    // the second, so only the minutes are fixed.
    QVERIFY(bytes.contains("\r\n\r\n400 tracks, 6:"));
    // The path follows from HOME, since environment() removes XDG_CACHE_HOME.
    QVERIFY(QFile::exists(m_dir.filePath(u"home/.cache/quillorn/details.sqlite"_s)));
}

void TestCliProcess::rerunOpensOnlyChangedTracks_data()
{
    QTest::addColumn<QString>("jobs");
    QTest::addRow("the walk alone") << u"1"_s;
    QTest::addRow("threads reading ahead") << QString::number(TestJobs::many(8));
}

void TestCliProcess::rerunOpensOnlyChangedTracks()
{
    // The files the program opens, as the system sees them: whatever the
    // program counts, a track in the cache must not be opened at all.
    QFETCH(QString, jobs);
    const QString missing = Mp3Files::unavailable();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    const QString strace = QStandardPaths::findExecutable(u"strace"_s);
    QProcess probe;
    probe.start(strace, {u"-f"_s, u"-qq"_s, u"-o"_s, u"/dev/null"_s, u"true"_s});
    // The empty name is tested first, which spares the wait when there is no strace. An installed
    // strace may still be refused the right to trace, hence the trial run on true.
    if (strace.isEmpty() || !probe.waitForFinished(10000) || probe.exitCode() != 0)
        QSKIP("strace is not installed, or may not trace here");
    QTemporaryDir work;
    const QString folder = work.filePath(u"Music"_s);
    QString error;
    QVERIFY2(Mp3Files::makeSamples(folder, &error), qPrintable(error));
    QProcessEnvironment env = environment();
    // A cache of its own for each row. In the shared one, the second row would find the tracks of
    // the first only if they had the same paths, but this way the first run starts empty in any
    // case.
    env.insert(u"XDG_CACHE_HOME"_s, work.filePath(u"cache"_s));
    const QString list = work.filePath(u"list.txt"_s);
    const QStringList command {QStringLiteral(QUILLORN_LIST_BINARY),
                               u"--details"_s,
                               u"--jobs"_s,
                               jobs,
                               u"--no-time"_s,
                               u"--text"_s,
                               u"--lang"_s,
                               u"en"_s,
                               u"-t"_s,
                               u"0"_s,
                               u"--no-links"_s,
                               u"-f"_s,
                               folder,
                               list};

    QSet<QString> opened;
    QVERIFY2(tracksOpened(strace, command, env, folder, &opened, &error), qPrintable(error));
    // With the cache empty, every track is read; an empty file has nothing to read.
    QCOMPARE(opened,
             QSet<QString>({u"a cbr"_s, u"b vbr"_s, u"c id3v1"_s, u"d id3v2"_s, u"e odd tags"_s,
                            u"f truncated"_s}));
    // Kept for the second run, which opens no track and must still produce the same bytes, so the
    // details in it have to come from the cache.
    const QByteArray first = TestTree::read(list);
    QVERIFY2(first.contains("a cbr\t0:05\t128 kb/s\t"), first.constData());

    QVERIFY2(tracksOpened(strace, command, env, folder, &opened, &error), qPrintable(error));
    QCOMPARE(opened, QSet<QString>());
    QCOMPARE(TestTree::read(list), first);

    // Rewritten in place: that track alone is opened again.
    const QString fresh = work.filePath(u"new.mp3"_s);
    // Encoded outside the folder, so that the rewrite below is the only change the program can
    // find. Three seconds at 192 kb/s differ from the old track in both columns.
    QVERIFY2(Mp3Files::encode(fresh, 3, {u"-b"_s, u"192"_s}, &error), qPrintable(error));
    QFile changed(folder + u"/b vbr.mp3"_s);
    QVERIFY(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(changed.write(TestTree::read(fresh)) > 0);
    // Closing writes out what is still buffered; the traced run must find the whole new track.
    changed.close();
    QVERIFY2(tracksOpened(strace, command, env, folder, &opened, &error), qPrintable(error));
    QCOMPARE(opened, QSet<QString>({u"b vbr"_s}));
    const QByteArray after = TestTree::read(list);
    QVERIFY2(after.contains("b vbr\t0:03\t192 kb/s\t"), after.constData());
}

// A QCoreApplication is enough, so the tests need no display. The moc file is included below
// because the class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCliProcess)
#include "tst_cli_process.moc"
