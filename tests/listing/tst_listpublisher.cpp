// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestTree.h"

#include "core/WorkPool.h"
#include "listing/publish/ListPublisher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Drives ListPublisher against a real folder and judges it by what is on disk afterwards: the
// bytes of the list, its mode bits, its links and the names left in the folder. A test puts the
// old state in place, takes a publisher through open(), write() or writeTaken() and commit(), then
// compares. The _data slots supply rows, and init() gives each row a new temporary folder and a
// known umask, so rows share no files. Failing paths are tested the same way: the call must return
// false, and what was there before must still be there. The macro lets PublishTarget::Kind be a
// column of such a table.
Q_DECLARE_METATYPE(PublishTarget::Kind)

namespace {

// Every entry of a folder, hidden ones too: what a publish may leave behind.
QStringList entries(const QString &folder)
{
    // QDir::System is what brings in FIFOs, sockets and dangling links, which the tests create on
    // purpose. The result is sorted by name, so expected lists must be written in that order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                  | QDir::System);
}

// Uses lstat(), so a link reports itself and not the file it leads to. The value carries the file
// type as well as the permission bits: mask it or use the S_IS macros. A path that can't be read
// gives 0, which matches no file type.
mode_t modeOf(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode;
}

// The threads of the process, the test's own included.
int threadsNow()
{
    return int(QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A pool of two threads where pooled, none otherwise: a run of one job.
WorkPool *poolFor(bool pooled, std::optional<WorkPool> &pool)
{
    if (pooled)
        pool.emplace(2);
    return pool ? &*pool : nullptr;
}

// The same size and seed give the same bytes on each run, so a failure can be repeated, and
// different seeds tell two contents apart. The array starts uninitialized because the loop sets
// each byte, with values 0 to 255.
QByteArray noise(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

} // namespace

// One publish of a file: written aside, put in place in one rename, or not
// at all.
class TestListPublisher final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls these two around each row of each test, not once for the whole class.
    void init();
    void cleanup();

    void nothingShowsBeforeTheCommit_data();
    void nothingShowsBeforeTheCommit();
    void cancelledOrDroppedLeavesTheOldFile_data();
    void cancelledOrDroppedLeavesTheOldFile();
    void permissionBits_data();
    void permissionBits();
    void links_data();
    void links();
    void refusedBeforeAnyWrite_data();
    void refusedBeforeAnyWrite();
    void cannotOpen_data();
    void cannotOpen();
    void diskFillsUp_data();
    void diskFillsUp();
    void namesAsBytes();
    void twoPublishersOnOneFile();
    void bytesGoThroughWhole_data();
    void bytesGoThroughWhole();
    void replacesAnOldFileOfMegabytes();
    void threadsAreThePools();
    void targetReplacedMeanwhileByAFifo();

private:
    QString path(const QString &name) const { return m_root + u'/' + name; }

    // Owns the folder on disk. Replacing the pointer in init() deletes the previous row's folder
    // with all it holds.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_root;
    // The process's own mask, kept from init() to cleanup().
    mode_t m_umask = 022;
};

void TestListPublisher::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_root = m_tmp->path();
    // The umask belongs to the whole process and comes from whoever started it. Fixing it at 022
    // makes expected modes the same everywhere: a file created with 0666 ends up as 0644.
    m_umask = ::umask(022);
}

// Runs after a failed test too, so a umask changed by permissionBits() doesn't outlive a check
// that returned early.
void TestListPublisher::cleanup()
{
    ::umask(m_umask);
}

void TestListPublisher::nothingShowsBeforeTheCommit_data()
{
    QTest::addColumn<bool>("oldExists");
    QTest::addColumn<QByteArray>("old");
    QTest::addRow("replaces a file") << true << QByteArray("old list");
    // Its pages dropped from memory while the new one is made.
    QTest::addRow("replaces a file of megabytes") << true << noise(3 * 1024 * 1024, 3);
    QTest::addRow("creates a file") << false << QByteArray();
}

// Looks at the folder twice, with the publisher still open and after the commit. Until the commit,
// a reader must find the old bytes, or no file at all if there was none.
void TestListPublisher::nothingShowsBeforeTheCommit()
{
    QFETCH(bool, oldExists);
    QFETCH(QByteArray, old);
    const QString list = path(u"mp3.htm"_s);
    if (oldExists)
        QVERIFY(TestTree::write(list, old));

    ListPublisher publisher;
    QVERIFY(publisher.open(list));
    QVERIFY(publisher.isOpen());
    QCOMPARE(publisher.target().exists(), oldExists);
    // More than one buffer's worth, so that bytes do reach the disk.
    const QByteArray first = noise(600 * 1024, 1);
    QVERIFY(publisher.write(first));
    // A short second write after the large one: the published file must hold both in order, 614400
    // + 7 bytes.
    QVERIFY(publisher.write("the end"));

    // On ext4, tmpfs, xfs and btrfs the aside file has no name at all.
    QCOMPARE(entries(m_root), oldExists ? QStringList {u"mp3.htm"_s} : QStringList());
    if (oldExists)
        QCOMPARE(TestTree::read(list), old);

    // A successful commit also ends the publish, so isOpen() is false from here on.
    QVERIFY2(publisher.commit(), qPrintable(publisher.errorString()));
    QVERIFY(!publisher.isOpen());
    QCOMPARE(TestTree::read(list), first + "the end");
    QCOMPARE(entries(m_root), QStringList {u"mp3.htm"_s});
}

void TestListPublisher::cancelledOrDroppedLeavesTheOldFile_data()
{
    QTest::addColumn<int>("how"); // 0 cancel(), 1 destroyed open, 2 open() again
    QTest::addColumn<bool>("oldExists");
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<bool>("pooled"); // a buffer and the old file's pages handed to a pool
    const QByteArray small("old list");
    const QByteArray large = noise(3 * 1024 * 1024, 4); // its pages dropped meanwhile
    for (const bool pooled : {false, true}) {
        const char *way = pooled ? ", pool" : "";
        QTest::addRow("cancelled%s", way) << 0 << true << small << pooled;
        QTest::addRow("cancelled, old file of megabytes%s", way) << 0 << true << large << pooled;
        QTest::addRow("cancelled, no old file%s", way) << 0 << false << QByteArray() << pooled;
        QTest::addRow("destroyed without a commit%s", way) << 1 << true << small << pooled;
        QTest::addRow("destroyed without a commit, old file of megabytes%s", way)
            << 1 << true << large << pooled;
        QTest::addRow("opened again%s", way) << 2 << true << small << pooled;
        QTest::addRow("opened again, old file of megabytes%s", way) << 2 << true << large << pooled;
    }
}

void TestListPublisher::cancelledOrDroppedLeavesTheOldFile()
{
    QFETCH(int, how);
    QFETCH(bool, oldExists);
    QFETCH(QByteArray, old);
    QFETCH(bool, pooled);
    const QString list = path(u"mp3.htm"_s);
    if (oldExists)
        QVERIFY(TestTree::write(list, old));
    {
        std::optional<WorkPool> pool;
        ListPublisher publisher;
        QVERIFY(publisher.open(list, poolFor(pooled, pool)));
        QVERIFY(publisher.write(noise(300 * 1024, 2)));
        if (how == 0) {
            publisher.cancel();
            QVERIFY(!publisher.commit());
        } else if (how == 2) {
            QVERIFY(publisher.open(path(u"other.htm"_s), pool ? &*pool : nullptr));
            QVERIFY(publisher.commit());
        }
    }
    if (oldExists)
        QCOMPARE(TestTree::read(list), old);
    QStringList expected;
    if (oldExists)
        expected << u"mp3.htm"_s;
    if (how == 2)
        expected << u"other.htm"_s;
    QCOMPARE(entries(m_root), expected);
}

void TestListPublisher::permissionBits_data()
{
    // -1 marks a missing file because 0 would be a valid mode.
    QTest::addColumn<int>("oldMode"); // -1: no old file
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("expected");
    // A new file gets 0666 less the umask: 0666 with 022 gives 0644, with 027 gives 0640, and with
    // 0 stays 0666.
    QTest::addRow("new file, umask 022") << -1 << 022 << 0644;
    QTest::addRow("new file, umask 027") << -1 << 027 << 0640;
    QTest::addRow("new file, umask 0") << -1 << 0 << 0666;
    // A web server reading as another user keeps reading the new list.
    QTest::addRow("old 0644 kept under umask 077") << 0644 << 077 << 0644;
    // With an old file its mode wins over the umask. Under 022 a newly created file would get
    // 0644, so 0640, 0604 and 0755 can only come from the old one.
    QTest::addRow("old 0640 kept") << 0640 << 022 << 0640;
    QTest::addRow("old 0604 kept") << 0604 << 022 << 0604;
    QTest::addRow("old 0755 kept") << 0755 << 022 << 0755;
}

void TestListPublisher::permissionBits()
{
    QFETCH(int, oldMode);
    QFETCH(int, umask);
    QFETCH(int, expected);
    const QString list = path(u"mp3.htm"_s);
    // chmod() ignores the umask, so the old file has exactly the row's mode before the row's umask
    // is set.
    if (oldMode >= 0) {
        QVERIFY(TestTree::write(list, "old"));
        QVERIFY(::chmod(QFile::encodeName(list).constData(), mode_t(oldMode)) == 0);
    }
    ::umask(mode_t(umask));
    ListPublisher publisher;
    QVERIFY(publisher.open(list));
    QVERIFY(publisher.write("new"));
    QVERIFY(publisher.commit());
    ::umask(022);
    // 07777 drops the file type but keeps the setuid, setgid and sticky bits, so an unexpected one
    // of those fails the comparison too.
    QCOMPARE(int(modeOf(list) & 07777), expected);
    QCOMPARE(TestTree::read(list), QByteArray("new"));
}

// A relative target is resolved from the folder that holds the link, here the root. The row with
// ".." therefore needs the folder "site" to exist, which links() makes for all rows.
void TestListPublisher::links_data()
{
    QTest::addColumn<QString>("target"); // of the link "mp3.htm", as stored in it
    QTest::addColumn<QString>("published"); // the file that gets the bytes, under the root
    QTest::addColumn<bool>("targetExists");

    QTest::addRow("relative link") << u"real.htm"_s << u"real.htm"_s << true;
    QTest::addRow("link into another folder") << u"site/index.htm"_s << u"site/index.htm"_s << true;
    QTest::addRow("link through ..") << u"site/../real.htm"_s << u"real.htm"_s << true;
    QTest::addRow("chain of links") << u"chain.htm"_s << u"real.htm"_s << true;
    // A dangling link is a missing file: its target is made, where it points.
    QTest::addRow("dangling link") << u"site/new.htm"_s << u"site/new.htm"_s << false;
}

void TestListPublisher::links()
{
    QFETCH(QString, target);
    QFETCH(QString, published);
    QFETCH(bool, targetExists);
    QVERIFY(QDir().mkpath(path(u"site"_s)));
    if (targetExists)
        QVERIFY(TestTree::write(path(published), "old"));
    // chain.htm is made in every row, but mp3.htm leads through it in the chain row alone. Where
    // real.htm isn't the published file, chain.htm simply dangles.
    QVERIFY(TestTree::symlink(u"real.htm"_s, path(u"chain.htm"_s)));
    QVERIFY(TestTree::symlink(target, path(u"mp3.htm"_s)));

    ListPublisher publisher;
    QVERIFY2(publisher.open(path(u"mp3.htm"_s)), qPrintable(publisher.errorString()));
    // The target names the file at the end of the links, with ".." resolved: a link to
    // site/../real.htm must report real.htm directly under the root.
    QCOMPARE(publisher.target().path, QFileInfo(path(published)).absoluteFilePath());
    QCOMPARE(publisher.target().exists(), targetExists);
    QVERIFY(publisher.write("new list"));
    QVERIFY(publisher.commit());

    // The links stay links; the file at their end holds the new bytes.
    QCOMPARE(QFile::symLinkTarget(path(u"mp3.htm"_s)).isEmpty(), false);
    QVERIFY(S_ISLNK(modeOf(path(u"mp3.htm"_s))));
    QVERIFY(S_ISLNK(modeOf(path(u"chain.htm"_s))));
    QCOMPARE(TestTree::read(path(published)), QByteArray("new list"));
    QCOMPARE(TestTree::read(path(u"mp3.htm"_s)), QByteArray("new list"));
}

void TestListPublisher::refusedBeforeAnyWrite_data()
{
    QTest::addColumn<QString>("name");
    // The kind expected is that of the end of the path, so the link to /dev/null is a Device and
    // the link to a folder is a Folder.
    QTest::addColumn<PublishTarget::Kind>("kind");
    QTest::addRow("folder") << u"folder"_s << PublishTarget::Kind::Folder;
    QTest::addRow("named pipe") << u"fifo"_s << PublishTarget::Kind::Fifo;
    QTest::addRow("socket") << u"socket"_s << PublishTarget::Kind::Socket;
    QTest::addRow("link to a device") << u"null"_s << PublishTarget::Kind::Device;
    QTest::addRow("link to a folder") << u"to-folder"_s << PublishTarget::Kind::Folder;
    QTest::addRow("dot") << u"."_s << PublishTarget::Kind::Folder;
    QTest::addRow("dot dot") << u"folder/.."_s << PublishTarget::Kind::Folder;
}

// All the special files are made for every row, and the row picks one by name. The names and the
// mode are noted first, so that a refusal which still touched something shows up in the comparison
// at the end.
void TestListPublisher::refusedBeforeAnyWrite()
{
    QFETCH(QString, name);
    QFETCH(PublishTarget::Kind, kind);
    QVERIFY(QDir().mkpath(path(u"folder"_s)));
    QVERIFY(::mkfifo(QFile::encodeName(path(u"fifo"_s)).constData(), 0644) == 0);
    QVERIFY(TestTree::socket(path(u"socket"_s)));
    QVERIFY(TestTree::symlink(u"/dev/null"_s, path(u"null"_s)));
    QVERIFY(TestTree::symlink(u"folder"_s, path(u"to-folder"_s)));
    const QStringList before = entries(m_root);
    const mode_t mode = modeOf(path(name));

    // inspect() needs no publisher and must reach the same verdict as open() does below.
    QVERIFY(ListPublisher::inspect(path(name)).refused());
    QCOMPARE(ListPublisher::inspect(path(name)).kind, kind);
    ListPublisher publisher;
    QVERIFY(!publisher.open(path(name)));
    QCOMPARE(publisher.error(), ListPublisher::Error::Refused);
    QCOMPARE(publisher.target().kind, kind);
    QVERIFY(!publisher.isOpen());
    // A refused open() leaves the publisher closed, so later calls have to return false by
    // themselves, even if a caller ignored the first failure.
    QVERIFY(!publisher.write("x"));
    QVERIFY(!publisher.commit());

    QCOMPARE(entries(m_root), before);
    QCOMPARE(modeOf(path(name)), mode);
    // An aside file made inside the folder, and not beside it, would show here.
    QVERIFY(entries(path(u"folder"_s)).isEmpty());
}

void TestListPublisher::cannotOpen_data()
{
    QTest::addColumn<QString>("name"); // under the root
    QTest::addColumn<QString>("reason");
    QTest::addRow("missing folder") << u"missing/mp3.htm"_s << u"No such file or directory"_s;
    // Tidying the path as text would turn this into mp3.htm in the root, and the open would
    // succeed. The system walks each part in turn, so the missing folder has to be reported.
    QTest::addRow("through a missing folder")
        << u"missing/../mp3.htm"_s << u"No such file or directory"_s;
    QTest::addRow("through a file") << u"file/mp3.htm"_s << u"Not a directory"_s;
    // 300 characters are over the 255 bytes that common Linux file systems allow for one name.
    QTest::addRow("name too long") << QString(300, u'n') << u"File name too long"_s;
    QTest::addRow("loop of links") << u"loop-a"_s << u"Too many levels of symbolic links"_s;
}

// These are errors of the system and not refusals: the error kind must be System and the text must
// be the system's own message for it.
void TestListPublisher::cannotOpen()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QVERIFY(TestTree::write(path(u"file"_s), "a file"));
    QVERIFY(TestTree::symlink(u"loop-b"_s, path(u"loop-a"_s)));
    QVERIFY(TestTree::symlink(u"loop-a"_s, path(u"loop-b"_s)));
    const QStringList before = entries(m_root);

    ListPublisher publisher;
    QVERIFY(!publisher.open(path(name)));
    QCOMPARE(publisher.error(), ListPublisher::Error::System);
    QCOMPARE(publisher.errorString(), reason);
    QVERIFY(!publisher.isOpen());
    QCOMPARE(entries(m_root), before);
}

void TestListPublisher::diskFillsUp_data()
{
    QTest::addColumn<qint64>("room"); // bytes a file may hold
    QTest::addColumn<bool>("taken"); // the bytes taken whole, not copied
    QTest::addColumn<int>("way"); // 0 all here, 1 through a pool, 2 the same, synced first
    const char *const ways[] = {"", ", pool", ", pool, synced first"};
    for (int way = 0; way < 3; ++way) {
        for (const bool taken : {false, true}) {
            const QByteArray how = QByteArray(taken ? ", bytes taken" : "") + ways[way];
            QTest::addRow("no room at all%s", how.constData()) << qint64(0) << taken << way;
            // The first write is cut short; only the next one tells why.
            QTest::addRow("room for part of a write%s", how.constData())
                << qint64(100 * 1024) << taken << way;
            QTest::addRow("room for all but the last bytes%s", how.constData())
                << qint64(1024 * 1024 - 10) << taken << way;
        }
    }
}

// As on a full disk: the file size limit stops the writes part-way.
void TestListPublisher::diskFillsUp()
{
    QFETCH(qint64, room);
    QFETCH(bool, taken);
    QFETCH(int, way);
    const QString list = path(u"mp3.htm"_s);
    QVERIFY(TestTree::write(list, "old list"));
    rlimit saved {};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);

    std::optional<WorkPool> pool;
    ListPublisher publisher;
    QVERIFY(publisher.open(list, poolFor(way > 0, pool)));
    rlimit limit = saved;
    limit.rlim_cur = rlim_t(room);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    bool written = true;
    for (int i = 0; i < 16 && written; ++i) {
        QByteArray bytes = noise(64 * 1024, quint32(20 + i));
        written = taken ? publisher.writeTaken(std::move(bytes)) : publisher.write(bytes);
    }
    // A failure in the pool's sync is told by the commit all the same.
    if (way == 2 && written)
        publisher.sync();
    const bool committed = written && publisher.commit();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);

    QVERIFY(!committed);
    QCOMPARE(publisher.error(), ListPublisher::Error::System);
    QCOMPARE(publisher.errorString(), u"File too large"_s);
    QVERIFY(!publisher.commit());
    QCOMPARE(TestTree::read(list), QByteArray("old list"));
    QCOMPARE(entries(m_root), QStringList {u"mp3.htm"_s});
}

// A folder and a name that are not UTF-8 are published by their bytes.
void TestListPublisher::namesAsBytes()
{
    // Neither a lone 0xE9 nor 0xFF is valid UTF-8, so a QString could not be turned back into the
    // same bytes. That is why this test uses byte arrays and system calls throughout.
    const QByteArray folder = QFile::encodeName(m_root) + "/d\xe9";
    const QByteArray list = folder + "/list \xff.htm";
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    // 0640 differs from the 0644 that a new file would get under umask 022, so the mode check
    // below proves that the old mode was carried over.
    const int old = ::open(list.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0640);
    QVERIFY(old >= 0 && ::write(old, "old", 3) == 3);
    ::close(old);

    ListPublisher publisher;
    QVERIFY2(publisher.open(list), qPrintable(publisher.errorString()));
    QCOMPARE(publisher.target().nativePath, list);
    QVERIFY(publisher.target().exists());
    QVERIFY(publisher.write("new list"));
    QVERIFY(publisher.commit());

    QFile read;
    const int fd = ::open(list.constData(), O_RDONLY | O_CLOEXEC);
    // AutoCloseHandle passes the descriptor to the QFile, which closes it when it goes out of
    // scope.
    QVERIFY(fd >= 0 && read.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(read.readAll(), QByteArray("new list"));
    struct stat info;
    QVERIFY(::stat(list.constData(), &info) == 0);
    QCOMPARE(int(info.st_mode & 0777), 0640);
    // Nothing else in the folder, counted by the bytes of its names.
    DIR *dir = ::opendir(folder.constData());
    QVERIFY(dir);
    QByteArrayList names;
    while (const dirent *entry = ::readdir(dir)) {
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            names.append(entry->d_name);
    }
    ::closedir(dir);
    QCOMPARE(names, QByteArrayList {"list \xff.htm"});
}

// Two runs on one list at once: each puts its whole file in place, and the
// later commit is the one that stays.
void TestListPublisher::twoPublishersOnOneFile()
{
    const QString list = path(u"mp3.htm"_s);
    QVERIFY(TestTree::write(list, "old"));
    const QByteArray a = noise(700 * 1024, 3);
    const QByteArray b = noise(500 * 1024, 4);

    ListPublisher first;
    ListPublisher second;
    QVERIFY(first.open(list));
    QVERIFY(second.open(list));
    // Writes to the two publishers alternate, so bytes mixed between them would show. The longer
    // content takes 175 rounds of 4096 bytes and the shorter one 125, hence the check on the
    // position.
    for (qsizetype at = 0; at < a.size(); at += 4096) {
        QVERIFY(first.write(QByteArrayView(a).sliced(at, qMin<qsizetype>(4096, a.size() - at))));
        if (at < b.size())
            QVERIFY(
                second.write(QByteArrayView(b).sliced(at, qMin<qsizetype>(4096, b.size() - at))));
    }
    // Committed in the reverse of the order they were opened in. The first publisher then finds a
    // different file in place from the one it opened on, and must still replace it.
    QVERIFY(second.commit());
    QCOMPARE(TestTree::read(list), b);
    QVERIFY(first.commit());
    QCOMPARE(TestTree::read(list), a);
    QCOMPARE(entries(m_root), QStringList {u"mp3.htm"_s});
}

void TestListPublisher::bytesGoThroughWhole_data()
{
    // Pieces of every size, around and across the buffer's bounds, copied
    // into the buffer, taken whole, or each in turn.
    QTest::addColumn<QList<qsizetype>>("sizes");
    QTest::addColumn<int>("how"); // 0 copied, 1 taken, 2 in turn
    QTest::addColumn<bool>("pooled"); // the full buffers written by a pool
    const QList<qsizetype> bounds {0, 1,   255, 256 * 1024 - 257, 1, 256 * 1024, 3 * 256 * 1024 + 7,
                                   2, 256, 300};
    // More pieces in one buffer than one system call takes.
    const QList<qsizetype> many(3000, 300);
    for (const bool pooled : {false, true}) {
        const char *way = pooled ? ", pool" : "";
        QTest::addRow("copied%s", way) << bounds << 0 << pooled;
        QTest::addRow("taken%s", way) << bounds << 1 << pooled;
        QTest::addRow("copied and taken in turn%s", way) << bounds << 2 << pooled;
        QTest::addRow("many pieces taken%s", way) << many << 1 << pooled;
        QTest::addRow("many pieces, copied and taken in turn%s", way) << many << 2 << pooled;
    }
}

void TestListPublisher::bytesGoThroughWhole()
{
    QFETCH(QList<qsizetype>, sizes);
    QFETCH(int, how);
    QFETCH(bool, pooled);
    const QString list = path(u"mp3.htm"_s);
    QByteArray expected;
    std::optional<WorkPool> pool;
    ListPublisher publisher;
    QVERIFY(publisher.open(list, poolFor(pooled, pool)));
    quint32 seed = 10;
    for (const qsizetype size : sizes) {
        QByteArray piece = noise(size, ++seed);
        expected += piece;
        const bool taken = how == 1 || (how == 2 && seed % 2 == 0);
        QVERIFY(taken ? publisher.writeTaken(std::move(piece)) : publisher.write(piece));
    }
    QVERIFY(publisher.commit());
    QCOMPARE(TestTree::read(list), expected);
}

// The old file is held open until the new one is in place, so that its
// blocks are freed once it is (by the pool where there is one): it is let
// go of all the same, kept by the commit or not.
void TestListPublisher::replacesAnOldFileOfMegabytes()
{
    const auto openFiles = [] {
        return QDir(u"/proc/self/fd"_s).entryList(QDir::Files).size();
    };
    const QString list = path(u"mp3.htm"_s);
    QVERIFY(TestTree::write(list, noise(3 * 1024 * 1024, 5)));
    const qsizetype before = openFiles();
    for (int run = 0; run < 4; ++run) {
        const QByteArray next = noise(2 * 1024 * 1024, quint32(6 + run));
        std::optional<WorkPool> pool;
        ListPublisher publisher;
        QVERIFY(publisher.open(list, poolFor(run % 2 == 1, pool)));
        QVERIFY(publisher.write(next));
        if (run < 2) {
            QVERIFY(publisher.commit());
        } else {
            QVERIFY(publisher.sync());
            QVERIFY(publisher.commit(ListPublisher::OldFile::Keep));
            publisher.releaseOld();
        }
        QCOMPARE(TestTree::read(list), next);
    }
    QCOMPARE(openFiles(), before);
    QCOMPARE(entries(m_root), QStringList {u"mp3.htm"_s});
}

// With a pool, the publisher starts no thread of its own: its writes, its
// sync and the old file's unloading are the pool's.
void TestListPublisher::threadsAreThePools()
{
    const QString list = path(u"mp3.htm"_s);
    QVERIFY(TestTree::write(list, noise(3 * 1024 * 1024, 7)));
    const QByteArray next = noise(1024 * 1024 + 5, 8);
    WorkPool pool(2);
    const int threads = threadsNow();
    ListPublisher publisher;
    QVERIFY(publisher.open(list, &pool));
    QVERIFY(publisher.write(next));
    QCOMPARE(threadsNow(), threads);
    QVERIFY(publisher.sync());
    QCOMPARE(threadsNow(), threads);
    QVERIFY(publisher.commit(ListPublisher::OldFile::Keep));
    publisher.releaseOld();
    QCOMPARE(threadsNow(), threads);
    QCOMPARE(TestTree::read(list), next);
}

// A FIFO put where the list is while the list is made: the rename would
// replace it, so the commit is refused and the FIFO stays.
void TestListPublisher::targetReplacedMeanwhileByAFifo()
{
    const QString list = path(u"mp3.htm"_s);
    ListPublisher publisher;
    QVERIFY(publisher.open(list));
    QVERIFY(publisher.write("new"));
    // mkfifo() fails if the name exists, so its success also shows that the open publisher has put
    // nothing at the target yet.
    QVERIFY(::mkfifo(QFile::encodeName(list).constData(), 0644) == 0);
    // The check made by open() saw no file here, so commit() has to look at the target again, and
    // target() must then report what it found.
    QVERIFY(!publisher.commit());
    QCOMPARE(publisher.error(), ListPublisher::Error::Refused);
    QCOMPARE(publisher.target().kind, PublishTarget::Kind::Fifo);
    QVERIFY(S_ISFIFO(modeOf(list)));
    // One name means that the aside file is gone and that the entry left is the FIFO.
    QCOMPARE(entries(m_root), QStringList {u"mp3.htm"_s});
}

// Runs the private slots under a QCoreApplication, so no display is needed. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestListPublisher)
#include "tst_listpublisher.moc"
