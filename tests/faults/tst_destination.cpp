// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FaultSupport.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Faults;

namespace {

// A type-2 HTML list with links: every kind of piece the run writes.
const QStringList listOptions {u"-t"_s, u"2"_s, u"--html"_s, u"--links"_s,
                               u"http://127.0.0.1/music/"_s};

// Names come sorted. Hidden shows leftovers whose names begin with a dot, and System shows
// dangling links, pipes, sockets and devices, which QDir would otherwise leave out.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                  | QDir::System);
}

} // namespace

// The list file's folder fails the run: full, read-only, gone, or named
// wrongly. The run says so with the path and the system's words, exits 3,
// and leaves everything else on disk as it was.
class TestDestination final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void fullFileSystem_data();
    void fullFileSystem();
    void readOnlyDestination_data();
    void readOnlyDestination();
    void oldListImmutable();
    void destinationRemovedDuringRun();
    void destinationNamesNoFile_data();
    void destinationNamesNoFile();
    void destinationNamesNoRegularFile_data();
    void destinationNamesNoRegularFile();
    void destinationIsALink_data();
    void destinationIsALink();
    void permissionsKept_data();
    void permissionsKept();
    void concurrentRuns();
    void listDeletedDuringRun();
    void plantedLinks_data();
    void plantedLinks();
    void listAndSidecarsAsOneSet_data();
    void listAndSidecarsAsOneSet();
    void runsOnOneDestinationTakeTurns();
    void asideFilesOfAKilledRunRemoved();
    void sourceLostDuringRun_data();
    void sourceLostDuringRun();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_library;
    QByteArray m_full; // the whole list, made where nothing fails
    QByteArray m_fullWithPlaylist; // the same with its playlist
    // These three hold what a test did that would hinder the removal of m_dir. Each entry is added
    // right after the change succeeds, and cleanup() undoes it.
    QStringList m_mounted;
    QStringList m_immutable;
    QStringList m_readOnly;
};

void TestDestination::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(openToAll(m_dir.path()));
    QVERIFY(QDir().mkpath(path(u"home/.config"_s)));
    m_library = path(u"Library"_s);
    QVERIFY(TestTree::makeLibrary(m_library, 8, 5, 400));

    const ListCommand list(path(u"home"_s));
    const Finished made = list.run(listOptions + QStringList {m_library, path(u"full.htm"_s)});
    QCOMPARE(made.exitCode, 0);
    m_full = TestTree::read(path(u"full.htm"_s));
    QVERIFY(m_full.size() > 256 * 1024);
    // Named as the tests' lists are: the page links to its playlist by name.
    QVERIFY(QDir().mkpath(path(u"with-playlist"_s)));
    QCOMPARE(list.run(listOptions
                      + QStringList {u"--playlist"_s, m_library, path(u"with-playlist/mp3.htm"_s)})
                 .exitCode,
             0);
    m_fullWithPlaylist = TestTree::read(path(u"with-playlist/mp3.htm"_s));
}

// Runs after each test and each data row, failed ones included. A failed QVERIFY returns from the
// test at once, so undoing the changes at the end of the test itself would be skipped.
void TestDestination::cleanup()
{
    for (const QString &folder : std::as_const(m_mounted))
        unmount(folder);
    // While the flag is set not even root can delete the file, and it would outlive the temporary
    // folder.
    for (const QString &file : std::as_const(m_immutable))
        setImmutable(file, false);
    for (const QString &folder : std::as_const(m_readOnly))
        openToAll(folder);
    m_mounted.clear();
    m_immutable.clear();
    m_readOnly.clear();
}

void TestDestination::fullFileSystem_data()
{
    QTest::addColumn<bool>("fullBefore");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("runs"); // with the cache made by a run before them
    QTest::addRow("fills up during the run") << false << QStringList() << 0;
    QTest::addRow("full before the run") << true << QStringList() << 0;
    // The tracks' details then follow their entries into the list, made
    // ahead by other threads: the write that fails still ends the run.
    QTest::addRow("fills up during the run, details") << false << QStringList {u"--details"_s} << 0;
    // From the cache, whole folders are joined to their details by those
    // threads while the walk goes on; a failed write ends the walk while
    // they may still be at it. Run a few times, as it depends on timing.
    QTest::addRow("fills up during the run, details from the cache")
        << false << QStringList {u"--details"_s} << 8;
}

void TestDestination::fullFileSystem()
{
    QFETCH(bool, fullBefore);
    QFETCH(QStringList, options);
    QFETCH(int, runs);
    if (!runningAsRoot())
        QSKIP("mounting a small tmpfs needs root: run the tests as root to try a full file system");

    const QString mount
        = path(u"small-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    const QString unmounted = mountTmpfs(mount, "size=64k");
    if (!unmounted.isEmpty())
        QSKIP(qPrintable(unmounted));
    m_mounted.append(mount);

    const QString list = mount + u"/mp3.htm"_s;
    const QByteArray old = "<html>the old list, whole</html>";
    QVERIFY(TestTree::write(list, old));
    if (fullBefore) {
        QFile filler(mount + u"/filler"_s);
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {}
    }

    const ListCommand command(path(u"home"_s));
    if (runs > 0) {
        const QString warm = path(u"warm.htm"_s);
        QCOMPARE(command.run(listOptions + options + QStringList {u"--force"_s, m_library, warm})
                     .exitCode,
                 0);
    }
    for (int again = 1; again < runs; ++again) {
        const Finished run
            = command.run(listOptions + options + QStringList {u"--force"_s, m_library, list});
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 3);
    }
    const Finished run
        = command.run(listOptions + options + QStringList {u"--force"_s, m_library, list});
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.errText().startsWith(u"quillorn-list: the list could not be written: "_s + list),
             qPrintable(run.errText()));
    QVERIFY2(run.errText().contains(u"No space left on device"_s), qPrintable(run.errText()));

    // The old list is whole, and no part of the new one is left anywhere.
    QCOMPARE(TestTree::read(list), old);
    QCOMPARE(QDir(mount).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             fullBefore ? QStringList({u"filler"_s, u"mp3.htm"_s}) : QStringList {u"mp3.htm"_s});
}

void TestDestination::readOnlyDestination_data()
{
    QTest::addColumn<bool>("oldList");
    QTest::addColumn<QString>("message");
    QTest::addRow("new list") << false << u"the list could not be written: "_s;
    QTest::addRow("old list to replace") << true << u"the list could not be written: "_s;
}

void TestDestination::readOnlyDestination()
{
    QFETCH(bool, oldList);
    QFETCH(QString, message);
    // Root may write to a folder whatever its mode, so the test means something only if the
    // program can be run as another user.
    const QString unavailable = unprivilegedUnavailable();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(u"a read-only folder binds only an unprivileged user: "_s + unavailable));

    const QString dest = path(u"read-only-"_s + QString::number(oldList));
    QVERIFY(TestTree::make(dest, {u"keep.txt"_s}));
    // The old list has to be in place before the folder is closed to writing.
    if (oldList)
        QVERIFY(TestTree::write(dest + u"/mp3.htm"_s, "old list"));
    // 0555 lets everyone read and enter the folder, but gives nobody leave to create, rename or
    // remove names in it.
    QVERIFY(::chmod(QFile::encodeName(dest).constData(), 0555) == 0);
    m_readOnly.append(dest);
    // Taken after the setup, the mode change included, so that any difference found later is the
    // run's doing.
    const QStringList before = TestTree::snapshot(dest);

    ListCommand list(path(u"home"_s));
    list.setUnprivileged(true);
    const Finished run
        = list.run(listOptions + QStringList {u"--force"_s, m_library, dest + u"/mp3.htm"_s});
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 3);
    // The whole text is compared: this one line is all the run may print as an error.
    QCOMPARE(run.errText(),
             u"quillorn-list: "_s + message + dest + u"/mp3.htm: Permission denied\n"_s);
    QCOMPARE(TestTree::snapshot(dest), before);
}

void TestDestination::oldListImmutable()
{
    const QString dest = path(u"immutable"_s);
    const QString old = dest + u"/mp3.htm"_s;
    QVERIFY(TestTree::make(dest, {u"keep.txt"_s}));
    QVERIFY(TestTree::write(old, "old list"));
    if (!setImmutable(old, true))
        QSKIP("cannot make a file immutable here (needs root and a file system with chattr +i)");
    m_immutable.append(old);
    const QStringList before = TestTree::snapshot(dest);

    const Finished run = ListCommand(path(u"home"_s))
                             .run(listOptions + QStringList {u"--force"_s, m_library, old});
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.errText(),
             u"quillorn-list: the list could not be written: "_s + old
                 + u": Operation not permitted\n"_s);
    QCOMPARE(TestTree::snapshot(dest), before);
}

void TestDestination::destinationRemovedDuringRun()
{
    const QStringList around = TestTree::snapshot(m_dir.path());
    const QString dest = path(u"removed"_s);
    const QString list = dest + u"/mp3.htm"_s;

    // The run is held a third of the way through while its folder goes.
    bool removedMidRun = false;
    Finished run;
    for (int attempt = 0; attempt < 3 && !removedMidRun; ++attempt) {
        QVERIFY(QDir().mkpath(dest));
        QProcess process;
        ListCommand(path(u"home"_s)).start(process, listOptions + QStringList {m_library, list});
        QVERIFY(process.waitForStarted());
        if (waitForAside(process, dest, m_full.size() / 3) && pause(process)) {
            removedMidRun = asideSize(process, dest) < m_full.size();
            QVERIFY(QDir(dest).removeRecursively());
            resume(process);
        }
        run = finish(process);
        QDir(dest).removeRecursively();
    }
    QVERIFY2(removedMidRun, "every run ended before its folder could be removed");
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.errText(),
             u"quillorn-list: the list could not be written: "_s + list
                 + u": No such file or directory\n"_s);
    QCOMPARE(TestTree::snapshot(m_dir.path()), around);
}

void TestDestination::destinationNamesNoFile_data()
{
    QTest::addColumn<QString>("dest"); // as typed, relative to the working folder
    QTest::addColumn<QString>("message");

    const QString invalid = u"the list file name is not valid: "_s;
    const QString cannotWrite = u"the list could not be written: "_s;
    QTest::addRow("folder that does not exist") << u"new/"_s << invalid;
    QTest::addRow("file named as a folder") << u"taken.txt/"_s << invalid;
    QTest::addRow("parent of a missing folder") << u"missing/.."_s << cannotWrite;
    QTest::addRow("file through a missing folder") << u"missing/../list.txt"_s << cannotWrite;
    QTest::addRow("file through a file") << u"taken.txt/../list.txt"_s << cannotWrite;
}

// A destination whose last part names no file: nothing may be written under
// another name or in another folder than the one typed.
void TestDestination::destinationNamesNoFile()
{
    QFETCH(QString, dest);
    QFETCH(QString, message);
    const QString work
        = path(u"names-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY(TestTree::make(work, {u"taken.txt"_s}));
    const QStringList before = TestTree::snapshot(work);

    ListCommand list(path(u"home"_s));
    // The destinations are relative, so the run has to start in the folder whose snapshot is
    // compared.
    list.setWorkingDirectory(work);
    const Finished run = list.run({u"--force"_s, u"--text"_s, u"-t"_s, u"2"_s, m_library, dest});
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 3);
    // The path is shown as typed behind the working folder, with its dots kept:
    // missing/../list.txt is not shortened to list.txt. The system's reason may follow, so only
    // the start is compared.
    QVERIFY2(run.errText().startsWith(u"quillorn-list: "_s + message + work + u'/' + dest),
             qPrintable(run.errText()));
    QCOMPARE(TestTree::snapshot(work), before);
}

void TestDestination::destinationNamesNoRegularFile_data()
{
    QTest::addColumn<QString>("dest"); // under the work folder, as given to the run
    QTest::addColumn<QString>("listPath"); // the path the message names
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("force");

    const QString device = u"it names a device, which is never replaced"_s;
    const QString fifo = u"it names a named pipe (FIFO), which is never replaced"_s;
    const QString socket = u"it names a socket, which is never replaced"_s;
    const QString folder = u"it names a folder, which is never replaced"_s;
    // Each kind is tried with and without --force and must give the same message: the option
    // allows replacing a list, not anything else of that name.
    for (const bool force : {true, false}) {
        const char *how = force ? "--force" : "no --force";
        QTest::addRow("device node, %s", how) << u"null"_s << u"null"_s << device << force;
        // The link is followed to find out what it leads to, but the message names the link, which
        // is the path the user gave.
        QTest::addRow("link to /dev/null, %s", how)
            << u"devnull.htm"_s << u"devnull.htm"_s << device << force;
        QTest::addRow("FIFO, %s", how) << u"fifo.htm"_s << u"fifo.htm"_s << fifo << force;
        QTest::addRow("socket, %s", how) << u"socket.htm"_s << u"socket.htm"_s << socket << force;
        // DEST a folder: its mp3.htm is the list, and that is a folder too.
        QTest::addRow("folder in the folder, %s", how)
            << u"site"_s << u"site/mp3.htm"_s << folder << force;
    }
}

// Refused before anything is written: nothing unlinked, nothing created,
// and no question (an existing list without --force gives 1, not 3).
void TestDestination::destinationNamesNoRegularFile()
{
    QFETCH(QString, dest);
    QFETCH(QString, listPath);
    QFETCH(QString, reason);
    QFETCH(bool, force);
    if (dest == u"null"_s && !runningAsRoot())
        QSKIP("making a device node needs root");

    const QString work
        = path(u"kinds-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY(TestTree::make(work, {u"site/mp3.htm/keep.txt"_s}));
    if (dest == u"null"_s)
        QVERIFY(
            ::mknod(QFile::encodeName(work + u"/null"_s).constData(), S_IFCHR | 0666, makedev(1, 3))
            == 0);
    QVERIFY(::symlink("/dev/null", QFile::encodeName(work + u"/devnull.htm"_s).constData()) == 0);
    QVERIFY(::mkfifo(QFile::encodeName(work + u"/fifo.htm"_s).constData(), 0644) == 0);
    QVERIFY(TestTree::socket(work + u"/socket.htm"_s));
    const QStringList before = TestTree::snapshot(work);

    QStringList arguments = listOptions + QStringList {m_library, work + u'/' + dest};
    if (force)
        arguments.prepend(u"--force"_s);
    const Finished run = ListCommand(path(u"home"_s)).run(arguments);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.errText(),
             u"quillorn-list: the list could not be written: "_s + work + u'/' + listPath + u": "_s
                 + reason + u'\n');
    QCOMPARE(TestTree::snapshot(work), before);
}

void TestDestination::destinationIsALink_data()
{
    // A leading @ stands for the row's work folder, whose path is not known until the test runs.
    // Other targets are relative to it.
    QTest::addColumn<QString>("target"); // as stored in the link DEST
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("exitCode");

    QTest::addRow("link to a list, --force") << u"site/index.htm"_s << true << true << 0;
    // The target counts as an existing list, so without --force the run ends with 1 and the old
    // list stays.
    QTest::addRow("link to a list, no --force") << u"site/index.htm"_s << true << false << 1;
    // As for a missing file: its target is made, --force or not.
    QTest::addRow("dangling link, no --force") << u"site/index.htm"_s << false << false << 0;
    QTest::addRow("dangling link, --force") << u"site/index.htm"_s << false << true << 0;
    QTest::addRow("absolute link to a list") << u"@/site/index.htm"_s << true << true << 0;
}

// The web root holds a link to the list kept elsewhere: the link stays,
// its target gets the list.
void TestDestination::destinationIsALink()
{
    QFETCH(QString, target);
    QFETCH(bool, targetExists);
    QFETCH(bool, force);
    QFETCH(int, exitCode);

    const QString work
        = path(u"link-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    // The site folder is made even when the link is to dangle: only the file is missing, so the
    // run can create it.
    QVERIFY(TestTree::make(work, {u"site/"_s, u"www/"_s}));
    const QString published = work + u"/site/index.htm"_s;
    const QByteArray old = "<html>the old list, whole</html>";
    if (targetExists)
        QVERIFY(TestTree::write(published, old));
    // A relative link is resolved from the folder it lies in, here www: site/index.htm is stored
    // as ../site/index.htm. For @/site/index.htm the @ is cut off and the work folder put in
    // front.
    const QString stored = target.startsWith(u'@') ? work + target.mid(1) : u"../"_s + target;
    const QString link = work + u"/www/mp3.htm"_s;
    QVERIFY(::symlink(QFile::encodeName(stored).constData(), QFile::encodeName(link).constData())
            == 0);

    QStringList arguments = listOptions + QStringList {m_library, link};
    if (force)
        arguments.prepend(u"--force"_s);
    const Finished run = ListCommand(path(u"home"_s)).run(arguments);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, exitCode);
    // A run that replaced the link by name would leave a plain file here and the published list
    // out of date.
    QCOMPARE(QFileInfo(link).isSymLink(), true);
    QCOMPARE(QFile::symLinkTarget(link), QFileInfo(published).absoluteFilePath());
    QCOMPARE(TestTree::read(published), exitCode == 0 ? m_full : old);
    // Both folders are looked at, since a temporary file could be left beside the link or beside
    // its target.
    QCOMPARE(namesIn(work + u"/www"_s), QStringList {u"mp3.htm"_s});
    QCOMPARE(namesIn(work + u"/site"_s), QStringList {u"index.htm"_s});
}

void TestDestination::permissionsKept_data()
{
    QTest::addColumn<int>("oldMode"); // -1: no old list
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("expected");
    // A web server that reads as another user goes on reading the new list.
    QTest::addRow("old 0644, umask 077") << 0644 << 077 << 0644;
    // An old list keeps its mode even when it is narrower than a new file would get: with umask
    // 022 that would be 0644, opening the list to everyone.
    QTest::addRow("old 0640, umask 022") << 0640 << 022 << 0640;
    QTest::addRow("old 0600, umask 022") << 0600 << 022 << 0600;
    // With no old list to go by, the umask decides: 0666 without the bits of 022 is 0644, and
    // without those of 077 it is 0600.
    QTest::addRow("new, umask 022") << -1 << 022 << 0644;
    QTest::addRow("new, umask 077") << -1 << 077 << 0600;
}

void TestDestination::permissionsKept()
{
    QFETCH(int, oldMode);
    QFETCH(int, umask);
    QFETCH(int, expected);
    const QString work
        = path(u"modes-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY(QDir().mkpath(work));
    const QString list = work + u"/mp3.htm"_s;
    if (oldMode >= 0) {
        QVERIFY(TestTree::write(list, "old"));
        // chmod sets the mode exactly, whatever umask the tests themselves were started with.
        QVERIFY(::chmod(QFile::encodeName(list).constData(), mode_t(oldMode)) == 0);
    }
    // The run inherits the umask.
    const mode_t saved = ::umask(mode_t(umask));
    const Finished run = ListCommand(path(u"home"_s))
                             .run(listOptions + QStringList {u"--force"_s, m_library, list});
    ::umask(saved);
    QCOMPARE(run.exitCode, 0);
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(list).constData(), &info) == 0);
    // The mask drops the file type and keeps the permissions with the set-id and sticky bits.
    QCOMPARE(int(info.st_mode & 07777), expected);
    QCOMPARE(TestTree::read(list), m_full);
}

// A cron run while a timed run goes on: each publishes a whole list, and
// one whole list stands at the end, never a mixture.
void TestDestination::concurrentRuns()
{
    const QString work = path(u"concurrent"_s);
    QVERIFY(QDir().mkpath(work));
    const QString list = work + u"/mp3.htm"_s;
    const ListCommand command(path(u"home"_s));
    // What each run makes when it is alone. The titles differ, so the two lists can be told apart
    // and a mixture would equal neither.
    QByteArray whole[2];
    for (int i = 0; i < 2; ++i) {
        const QString title = u"Run "_s + QString::number(i);
        QCOMPARE(command
                     .run(listOptions
                          + QStringList {u"--title"_s, title, m_library, list + QString::number(i)})
                     .exitCode,
                 0);
        whole[i] = TestTree::read(list + QString::number(i));
        // Removed so that the check of names in each round finds nothing but the shared list.
        QFile::remove(list + QString::number(i));
    }

    // How the two runs overlap depends on timing, so it is tried three times. The first round
    // starts with no list, the later ones replace the one before.
    for (int round = 0; round < 3; ++round) {
        QProcess runs[2];
        // Both are started before either is waited for; otherwise they would run one after the
        // other.
        for (int i = 0; i < 2; ++i)
            command.start(runs[i],
                          listOptions
                              + QStringList {u"--force"_s, u"--title"_s,
                                             u"Run "_s + QString::number(i), m_library, list});
        const Finished first = finish(runs[0]);
        const Finished second = finish(runs[1]);
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(second.exitCode, 0);
        const QByteArray stands = TestTree::read(list);
        // Which run publishes last is not fixed, so either list is right as long as it is whole.
        QVERIFY2(stands == whole[0] || stands == whole[1],
                 qPrintable(u"%1 bytes, not a whole list"_s.arg(stands.size())));
        QCOMPARE(namesIn(work), QStringList {u"mp3.htm"_s});
    }
}

// The list deleted by hand while a run makes the new one: the new list
// appears whole at the end all the same.
void TestDestination::listDeletedDuringRun()
{
    const QString work = path(u"deleted"_s);
    QVERIFY(QDir().mkpath(work));
    const QString list = work + u"/mp3.htm"_s;

    bool deletedMidRun = false;
    Finished run;
    // Caught in the middle in the same way as in destinationRemovedDuringRun(), but here the
    // folder stays and only the old list goes, so the run must succeed.
    for (int attempt = 0; attempt < 3 && !deletedMidRun; ++attempt) {
        // Written anew for each attempt, as a run that was not caught has put its own list in its
        // place.
        QVERIFY(TestTree::write(list, "old list"));
        QProcess process;
        ListCommand(path(u"home"_s))
            .start(process, listOptions + QStringList {u"--force"_s, m_library, list});
        QVERIFY(process.waitForStarted());
        if (waitForAside(process, work, m_full.size() / 3) && pause(process)) {
            // Both steps happen while the run is paused: the new list is known to be unfinished at
            // the moment the old one is deleted.
            deletedMidRun = asideSize(process, work) < m_full.size();
            QVERIFY(QFile::remove(list));
            resume(process);
        }
        run = finish(process);
    }
    QVERIFY2(deletedMidRun, "every run ended before its list could be deleted");
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(TestTree::read(list), m_full);
    // The new list stands under its own name, with no temporary file left beside it.
    QCOMPARE(namesIn(work), QStringList {u"mp3.htm"_s});
}

void TestDestination::plantedLinks_data()
{
    QTest::addColumn<int>("folderMode"); // of the web folder, owned by the test's user
    QTest::addColumn<bool>("folderOwnedByLinker"); // the web folder given to nobody
    QTest::addColumn<bool>("byNobody"); // the link made by nobody, else by the run's user
    QTest::addColumn<QString>("linkAt"); // in the web folder, where the run goes through it
    QTest::addColumn<bool>("followed");

    // The kernel's own rule, which the run's look-up of its own sidestepped.
    QTest::addRow("sticky world-writable, at the list")
        << 01777 << false << true << u"mp3.htm"_s << false;
    QTest::addRow("sticky world-writable, at the playlist")
        << 01777 << false << true << u"mp3.m3u8"_s << false;
    QTest::addRow("sticky world-writable, at the index")
        << 01777 << false << true << u"mp3.json"_s << false;
    QTest::addRow("sticky world-writable, the list's folder")
        << 01777 << false << true << u"in"_s << false;
    // The same where a group may write: its members plant links as well.
    QTest::addRow("group-writable, at the list") << 0775 << false << true << u"mp3.htm"_s << false;
    QTest::addRow("group-writable, at the playlist")
        << 0775 << false << true << u"mp3.m3u8"_s << false;
    // The web root's link to a list kept elsewhere, made by its owner.
    QTest::addRow("made by the running user") << 01777 << false << false << u"mp3.htm"_s << true;
    QTest::addRow("made by the folder's owner") << 01777 << true << true << u"mp3.htm"_s << true;
    QTest::addRow("folder only its owner writes") << 0755 << false << true << u"mp3.htm"_s << true;
}

// A link planted in a folder others write to is not followed: the run
// refuses before anything is written, naming the link and its owner.
void TestDestination::plantedLinks()
{
    QFETCH(int, folderMode);
    QFETCH(bool, folderOwnedByLinker);
    QFETCH(bool, byNobody);
    QFETCH(QString, linkAt);
    QFETCH(bool, followed);
    if (!runningAsRoot())
        QSKIP("a link owned by another user is made as root (setpriv)");
    if (QStandardPaths::findExecutable(u"setpriv"_s).isEmpty())
        QSKIP("setpriv (util-linux) is not installed");

    const QString work
        = path(u"planted-"_s
               + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u','));
    const QString web = work + u"/web"_s;
    const QString secret = work + u"/secret"_s; // a root-only file, or folder
    QVERIFY(QDir().mkpath(web));
    QVERIFY(QDir().mkpath(secret + u"/in"_s));
    QVERIFY(openToAll(work));
    const QByteArray secretBytes = "root only\n";
    const QString target = linkAt == u"in"_s ? secret + u"/in"_s : secret + u"/key"_s;
    if (linkAt != u"in"_s) {
        QVERIFY(TestTree::write(target, secretBytes));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);
    }
    // Made while anyone may write there, the folder then given its mode.
    QVERIFY(::chmod(QFile::encodeName(web).constData(), 01777) == 0);
    const QString link = web + u'/' + linkAt;
    QProcess ln;
    ln.start(u"setpriv"_s,
             (byNobody ? QStringList {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s}
                       : QStringList())
                 + QStringList {u"ln"_s, u"-s"_s, target, link});
    QVERIFY(ln.waitForFinished());
    QCOMPARE(ln.exitCode(), 0);
    QVERIFY(::chmod(QFile::encodeName(web).constData(), mode_t(folderMode)) == 0);
    if (folderOwnedByLinker)
        QVERIFY(::chown(QFile::encodeName(web).constData(), 65534, 65534) == 0);
    struct stat info;
    QVERIFY(::lstat(QFile::encodeName(link).constData(), &info) == 0);
    QCOMPARE(info.st_uid, byNobody ? uid_t(65534) : ::geteuid());

    const QString list = linkAt == u"in"_s ? link + u"/mp3.htm"_s : web + u"/mp3.htm"_s;
    const QStringList before = TestTree::snapshot(work);
    const Finished run
        = ListCommand(path(u"home"_s))
              .run(listOptions
                   + QStringList {u"--force"_s, u"--playlist"_s, u"--json"_s, m_library, list});
    QVERIFY(!run.crashed);
    if (followed) {
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(TestTree::read(target), m_fullWithPlaylist);
        return;
    }
    QCOMPARE(run.exitCode, 3);
    const QString reason = u": the link "_s + link
        + u" was made by nobody (uid 65534) in a folder "_s
          u"others may write to, and is not followed\n"_s;
    const bool atList = linkAt == u"mp3.htm"_s || linkAt == u"in"_s;
    const QString failed = atList ? u"the list could not be written: "_s + list
                                  : u"this file beside the list could not be written: "_s + link;
    QCOMPARE(run.errText(), u"quillorn-list: "_s + failed + reason);
    QCOMPARE(TestTree::snapshot(work), before);
    if (linkAt != u"in"_s)
        QCOMPARE(TestTree::read(target), secretBytes);
}

void TestDestination::listAndSidecarsAsOneSet_data()
{
    QTest::addColumn<QString>("dest");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("existing"); // files there before the run
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err"); // what the run says after "quillorn-list: ", %1 the folder

    const QStringList both {u"--playlist"_s, u"--json"_s};
    // It would replace the list by its playlist or index.
    QTest::addRow("list named as its playlist")
        << u"list.m3u8"_s << both << QStringList() << 2
        << u"DEST 'list.m3u8' would be its own playlist: name the list otherwise\n"_s;
    QTest::addRow("list named as its index")
        << u"list.json"_s << both << QStringList() << 2
        << u"DEST 'list.json' would be its own JSON index: name the list otherwise\n"_s;
    // A list that is new does not make the old files beside it fair game.
    QTest::addRow("playlist there, no --force")
        << u"mp3.htm"_s << both << QStringList {u"mp3.m3u8"_s} << 1
        << u"%1/mp3.m3u8: the file exists; --force replaces it\n"_s;
    QTest::addRow("index there, no --force")
        << u"mp3.htm"_s << both << QStringList {u"mp3.json"_s} << 1
        << u"%1/mp3.json: the file exists; --force replaces it\n"_s;
    QTest::addRow("list and index there, no --force")
        << u"mp3.htm"_s << both << QStringList {u"mp3.htm"_s, u"mp3.json"_s} << 1
        << u"%1/mp3.htm: the file exists; --force replaces it\n"_s;
    QTest::addRow("playlist there, --force")
        << u"mp3.htm"_s << QStringList {u"--playlist"_s, u"--force"_s}
        << QStringList {u"mp3.m3u8"_s} << 0 << QString();
    QTest::addRow("a playlist off is no part of the set")
        << u"mp3.htm"_s << QStringList {u"--json"_s} << QStringList {u"mp3.m3u8"_s} << 0
        << QString();
}

void TestDestination::listAndSidecarsAsOneSet()
{
    QFETCH(QString, dest);
    QFETCH(QStringList, options);
    QFETCH(QStringList, existing);
    QFETCH(int, exitCode);
    QFETCH(QString, err);

    const QString work = path(
        u"set-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u','));
    QVERIFY(QDir().mkpath(work));
    for (const QString &name : existing)
        QVERIFY(TestTree::write(work + u'/' + name, "old " + name.toUtf8()));
    const QStringList before = TestTree::snapshot(work);
    const Finished run
        = ListCommand(path(u"home"_s))
              .run(listOptions + options + QStringList {m_library, work + u'/' + dest});
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode == 0) {
        QCOMPARE(run.errText(), QString());
        QCOMPARE(TestTree::read(work + u'/' + dest),
                 options.contains(u"--playlist"_s) ? m_fullWithPlaylist : m_full);
        for (const QString &name : existing) {
            const bool inSet = options.contains(u"--playlist"_s) == name.endsWith(u".m3u8"_s);
            QCOMPARE(TestTree::read(work + u'/' + name) == "old " + name.toUtf8(), !inSet);
        }
        return;
    }
    QCOMPARE(run.errText(), u"quillorn-list: "_s + (err.contains(u"%1"_s) ? err.arg(work) : err));
    QCOMPARE(TestTree::snapshot(work), before);
}

namespace {

// Whether the process pid waits for a lock (flock) that another holds.
bool waitsForLock(qint64 pid)
{
    QFile locks(u"/proc/locks"_s);
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray waiting = " FLOCK  ADVISORY  WRITE " + QByteArray::number(pid) + ' ';
    for (const QByteArray &line : locks.readAll().split('\n')) {
        if (line.contains("->") && line.contains(waiting))
            return true;
    }
    return false;
}

} // namespace

// Two runs into one folder take turns on a lock of the folder itself: one
// waits, without a file of its own there, until the other is done, so that
// a list and the files beside it always come from one run.
void TestDestination::runsOnOneDestinationTakeTurns()
{
    const QString work = path(u"turns"_s);
    QVERIFY(QDir().mkpath(work));
    const QString list = work + u"/mp3.htm"_s;
    QVERIFY(TestTree::write(list, "old list"));
    const int folder
        = ::open(QFile::encodeName(work).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    QVERIFY(::flock(folder, LOCK_EX) == 0);

    QProcess process;
    ListCommand(path(u"home"_s))
        .start(process, listOptions + QStringList {u"--force"_s, u"--playlist"_s, m_library, list});
    QVERIFY(process.waitForStarted());
    bool waited = false;
    for (int i = 0; i < 600 && !waited && process.state() == QProcess::Running; ++i) {
        waited = waitsForLock(process.processId());
        if (!waited)
            QTest::qWait(50);
    }
    const bool asideMeanwhile = asideSize(process, work) >= 0;
    const QStringList meanwhile = namesIn(work);
    ::close(folder);
    const Finished run = finish(process);
    QVERIFY2(waited, "the run did not wait for the destination's lock");
    QVERIFY(!asideMeanwhile);
    QCOMPARE(meanwhile, QStringList {u"mp3.htm"_s});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(TestTree::read(list), m_fullWithPlaylist);
    QCOMPARE(namesIn(work), QStringList({u"mp3.htm"_s, u"mp3.m3u8"_s}));
}

// A run killed between naming its aside file and the rename leaves it in
// the web folder; the next run into that folder removes it, and nothing
// else.
void TestDestination::asideFilesOfAKilledRunRemoved()
{
    const QString work = path(u"left-aside"_s);
    const QStringList left {u".mp3.htm.AbCd0123"_s, u".mp3.m3u8.zzzzzzzz"_s};
    const QStringList kept {u".mp3.htm.short"_s, u".mp3.htm.AbCd0123.x"_s, u".other.htm.AbCd0123"_s,
                            u"mp3.htm.AbCd0123"_s};
    QVERIFY(TestTree::make(work, left + kept));
    const Finished run
        = ListCommand(path(u"home"_s))
              .run(listOptions + QStringList {u"--playlist"_s, m_library, work + u"/mp3.htm"_s});
    QCOMPARE(run.exitCode, 0);
    QStringList expected = kept + QStringList {u"mp3.htm"_s, u"mp3.m3u8"_s};
    expected.sort();
    QStringList names = namesIn(work);
    names.sort();
    QCOMPARE(names, expected);
}

void TestDestination::sourceLostDuringRun_data()
{
    QTest::addColumn<bool>("replaced"); // by another folder, else removed
    QTest::addRow("removed") << false;
    QTest::addRow("replaced by another folder") << true;
}

// A source gone, or another folder in its place, when the walk ends: the
// run fails, and the old list and the files beside it stay as they were.
void TestDestination::sourceLostDuringRun()
{
    QFETCH(bool, replaced);
    const QString work
        = path(u"lost-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    const QString source = work + u"/Library"_s;
    QVERIFY(TestTree::makeLibrary(source, 8, 5, 400));
    const QString web = work + u"/web"_s;
    QVERIFY(QDir().mkpath(web));
    for (const char *name : {"mp3.htm", "mp3.m3u8", "mp3.json"})
        QVERIFY(TestTree::write(web + u'/' + QLatin1StringView(name), QByteArray("old ") + name));
    const QStringList before = TestTree::snapshot(web);

    bool lostMidRun = false;
    Finished run;
    for (int attempt = 0; attempt < 3 && !lostMidRun; ++attempt) {
        QProcess process;
        ListCommand(path(u"home"_s))
            .start(process,
                   listOptions
                       + QStringList {u"--force"_s, u"--playlist"_s, u"--json"_s, source,
                                      web + u"/mp3.htm"_s});
        QVERIFY(process.waitForStarted());
        if (waitForAside(process, web, m_full.size() / 3) && pause(process)) {
            lostMidRun = asideSize(process, web) < m_full.size();
            QVERIFY(QFile::rename(source, source + u".old"_s));
            if (replaced)
                QVERIFY(TestTree::make(source, {u"other.mp3"_s}));
            else
                TestTree::removeTree(source + u".old"_s);
            resume(process);
        }
        run = finish(process);
        if (!lostMidRun) {
            TestTree::removeTree(source);
            if (replaced)
                QVERIFY(QFile::rename(source + u".old"_s, source));
            else
                QVERIFY(TestTree::makeLibrary(source, 8, 5, 400));
        }
    }
    QVERIFY2(lostMidRun, "every run ended before its source could be taken away");
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.errText(),
             u"quillorn-list: the source folder could not be read; nothing was written: "_s + source
                 + (replaced ? u": it was replaced by another folder while the list was made\n"_s
                             : u": it was removed while the list was made\n"_s));
    QCOMPARE(TestTree::snapshot(web), before);
    TestTree::removeTree(source);
    TestTree::removeTree(source + u".old"_s);
}

QTEST_GUILESS_MAIN(TestDestination)
#include "tst_destination.moc"
