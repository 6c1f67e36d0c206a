#include "support/FaultSupport.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace Faults;

namespace {

// A type-2 HTML list with links: every kind of piece the run writes.
const QStringList listOptions {u"-t"_s, u"2"_s, u"--html"_s, u"--links"_s,
                               u"http://127.0.0.1/music/"_s};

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

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_library;
    QByteArray m_full; // the whole list, made where nothing fails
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
    QVERIFY(TestTree::makeLibrary(m_library, 8, 5, 100));

    const ListCommand list(path(u"home"_s));
    const Finished made = list.run(listOptions + QStringList {m_library, path(u"full.htm"_s)});
    QCOMPARE(made.exitCode, 0);
    m_full = TestTree::read(path(u"full.htm"_s));
    QVERIFY(m_full.size() > 256 * 1024);
}

void TestDestination::cleanup()
{
    for (const QString &folder : std::as_const(m_mounted))
        unmount(folder);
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
    QTest::addRow("fills up during the run") << false;
    QTest::addRow("full before the run") << true;
}

void TestDestination::fullFileSystem()
{
    QFETCH(bool, fullBefore);
    if (!runningAsRoot())
        QSKIP("mounting a small tmpfs needs root: run the tests as root to try a full file system");

    const QString mount
        = path(u"small-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    const QString unmounted = mountTmpfs(mount, "size=64k");
    if (!unmounted.isEmpty())
        QSKIP(qPrintable(unmounted));
    m_mounted.append(mount);

    if (fullBefore) {
        QFile filler(mount + u"/filler"_s);
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {}
    }

    const QString list = mount + u"/mp3.htm"_s;
    const Finished run
        = ListCommand(path(u"home"_s)).run(listOptions + QStringList {m_library, list});
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.errText().startsWith(u"quillorn-list: The list could not be written: "_s + list),
             qPrintable(run.errText()));
    QVERIFY2(run.errText().contains(u"No space left on device"_s), qPrintable(run.errText()));

    // What reached the disk is the list up to where the room ran out.
    const QByteArray written = TestTree::read(list);
    QVERIFY(m_full.startsWith(written));
    QCOMPARE(written.isEmpty(), fullBefore);
    QCOMPARE(QDir(mount).entryList(QDir::Files).size(), fullBefore ? 2 : 1);
}

void TestDestination::readOnlyDestination_data()
{
    QTest::addColumn<bool>("oldList");
    QTest::addColumn<QString>("message");
    QTest::addRow("new list") << false << u"The list could not be written: "_s;
    QTest::addRow("old list to replace") << true << u"The old list could not be deleted: "_s;
}

void TestDestination::readOnlyDestination()
{
    QFETCH(bool, oldList);
    QFETCH(QString, message);
    const QString unavailable = unprivilegedUnavailable();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(u"a read-only folder binds only an unprivileged user: "_s + unavailable));

    const QString dest = path(u"read-only-"_s + QString::number(oldList));
    QVERIFY(TestTree::make(dest, {u"keep.txt"_s}));
    if (oldList)
        QVERIFY(TestTree::write(dest + u"/mp3.htm"_s, "old list"));
    QVERIFY(::chmod(QFile::encodeName(dest).constData(), 0555) == 0);
    m_readOnly.append(dest);
    const QStringList before = TestTree::snapshot(dest);

    ListCommand list(path(u"home"_s));
    list.setUnprivileged(true);
    const Finished run
        = list.run(listOptions + QStringList {u"--force"_s, m_library, dest + u"/mp3.htm"_s});
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 3);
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
             u"quillorn-list: The old list could not be deleted: "_s + old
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
        QVERIFY(TestTree::waitForSize(list, m_full.size() / 3));
        if (pause(process)) {
            removedMidRun = QFile(list).size() < m_full.size();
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
             u"quillorn-list: The list could not be written: "_s + list
                 + u": No such file or directory\n"_s);
    QCOMPARE(TestTree::snapshot(m_dir.path()), around);
}

void TestDestination::destinationNamesNoFile_data()
{
    QTest::addColumn<QString>("dest"); // as typed, relative to the working folder
    QTest::addColumn<QString>("message");

    const QString invalid = u"The list file name is not valid: "_s;
    const QString cannotWrite = u"The list could not be written: "_s;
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
    list.setWorkingDirectory(work);
    const Finished run = list.run({u"--force"_s, u"--text"_s, u"-t"_s, u"2"_s, m_library, dest});
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.errText().startsWith(u"quillorn-list: "_s + message + work + u'/' + dest),
             qPrintable(run.errText()));
    QCOMPARE(TestTree::snapshot(work), before);
}

QTEST_GUILESS_MAIN(TestDestination)
#include "tst_destination.moc"
