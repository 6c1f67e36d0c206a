// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FaultSupport.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Faults;

namespace {

// The options shared by the tests below. Each appends its own further options, then the source and
// the list path, in that order.
const QStringList typeTwo {u"-t"_s, u"2"_s, u"--text"_s};

} // namespace

// Trees that would trap a naive walk: cycles of links, depth beyond any
// path, more names in one folder than a 16-bit count holds.
class TestTrees final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void linkCycles_data();
    void linkCycles();
    void linkFanOut();
    void tenThousandDeep();
    void fortyThousandTracks();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    Finished list(const QStringList &arguments, int timeoutMs = 120000) const
    {
        return ListCommand(path(u"home"_s)).run(arguments, timeoutMs);
    }

    QTemporaryDir m_dir;
};

void TestTrees::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(path(u"home/.config"_s)));
}

// In the expected entries a leading tab marks a folder and a bare name a track. A link that is not
// followed leaves no entry at all, not even a heading.
void TestTrees::linkCycles_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>(
        "links"); // link, then its target as stored, relative to the source
    QTest::addColumn<QByteArrayList>("expected");

    // Self points to the source and Sub/Me to Sub. Both are open when the walk meets them, so
    // neither name is expected.
    QTest::addRow("links to the folder itself")
        << QStringList {u"a.mp3"_s, u"Sub/b.mp3"_s}
        << QStringList {u"Self"_s, u"."_s, u"Sub/Me"_s, u"."_s}
        << QByteArrayList {"a", "\tSub", "b"};
    // Up and Back both lead to the source, from one and two levels down, and Parent leads to Jazz.
    // All three are ancestors of the place where they are met.
    QTest::addRow("links to the parent and above")
        << QStringList {u"Jazz/Blue.mp3"_s, u"Jazz/Deep/x.mp3"_s}
        << QStringList {u"Jazz/Up"_s,          u".."_s, u"Jazz/Deep/Back"_s, u"../.."_s,
                        u"Jazz/Deep/Parent"_s, u".."_s}
        << QByteArrayList {"\tJazz", "Blue", "\tDeep", "x"};
    // A link to a folder that is not open is followed; inside it, the link
    // back is not.
    QTest::addRow("two folders linking to each other")
        << QStringList {u"A/a.mp3"_s, u"B/b.mp3"_s}
        << QStringList {u"A/toB"_s, u"../B"_s, u"B/toA"_s, u"../A"_s}
        << QByteArrayList {"\tA", "a", "\ttoB", "b", "\tB", "b", "\ttoA", "a"};
    // The folder outside is made beside the source. Out is followed into it, but In leads back to
    // the source, which is still open, so the list ends at o.
    QTest::addRow("cycle through a folder outside")
        << QStringList {u"../outside/o.mp3"_s, u"s.mp3"_s}
        << QStringList {u"Out"_s, u"../outside"_s, u"../outside/In"_s, u"../source"_s}
        << QByteArrayList {"s", "\tOut", "o"};
}

void TestTrees::linkCycles()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, links);
    QFETCH(QByteArrayList, expected);

    // The row's name becomes its folder, such as links-to-the-folder-itself, which keeps the trees
    // and lists of the rows apart.
    const QString root = path(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    const QString source = root + u"/source"_s;
    QVERIFY(TestTree::make(source, tree));
    // Links come in pairs. The first is a path below the source; the second is stored verbatim,
    // and the system resolves it from the folder that holds the link, so ../B inside A means
    // source/B. The tree has to exist first, since links are placed in its folders.
    for (qsizetype i = 0; i + 1 < links.size(); i += 2) {
        const QByteArray link = QFile::encodeName(source + u'/' + links.at(i));
        QVERIFY(::symlink(QFile::encodeName(links.at(i + 1)).constData(), link.constData()) == 0);
    }

    const Finished run = list(typeTwo + QStringList {source, root + u"/mp3.txt"_s}, 60000);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 0);
    // Skipping a cycle is normal and must not be reported as an error.
    QCOMPARE(run.errText(), QString());
    QCOMPARE(entries(TestTree::read(root + u"/mp3.txt"_s)), expected);
}

// Each of 21 levels holds one track and two links to the next level: each
// level is reached by twice as many paths as the one above, 2^20 at the
// last. A folder is listed in full 8 times at most; the paths beyond get
// the folder's entry alone, and one warning counts them.
void TestTrees::linkFanOut()
{
    constexpr int levels = 21;
    const QString root = path(u"fan-out"_s);
    for (int level = 0; level < levels; ++level) {
        const QString folder = root + u"/L"_s + QString::number(level);
        QVERIFY(TestTree::make(folder, {u"f"_s + QString::number(level) + u".mp3"_s}));
        if (level + 1 == levels)
            break;
        const QByteArray next = "../L" + QByteArray::number(level + 1);
        for (const char *link : {"/a", "/b"})
            QVERIFY(::symlink(next.constData(),
                              QFile::encodeName(folder + QLatin1StringView(link)).constData())
                    == 0);
    }
    const QString source = root + u"/L0"_s;
    const QString listPath = root + u"/mp3.txt"_s;
    const Finished run = list(typeTwo + QStringList {source, listPath}, 60000);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 0);

    // Listed in full: level 0 once, 1 twice, 2 four times, from 3 on 8
    // times; each full listing of a level gives the next one two entries.
    int folderEntries = 0;
    int trackEntries = 0;
    int cut = 0;
    for (int level = 0, full = 1; level < levels; ++level) {
        trackEntries += full;
        if (level + 1 < levels) {
            folderEntries += 2 * full;
            cut += 2 * full - std::min(2 * full, 8);
            full = std::min(2 * full, 8);
        }
    }
    const QByteArray list = TestTree::read(listPath);
    QCOMPARE(entries(list).size(), folderEntries + trackEntries);
    QVERIFY2(list.size() < 16 * 1024, QByteArray::number(list.size()).constData());
    // Depth first, "a" before "b": the last level is the first reached a
    // ninth time, by the path that leaves the a's at the fourth level above.
    const QString first = source + u"/a"_s.repeated(levels - 5) + u"/b/a/a/a"_s;
    QCOMPARE(run.errText(),
             u"quillorn-list: warning: %1 paths through links lead to folders already listed 8 "
             u"times; their entries are written, their contents not, the first: %2\n"_s.arg(cut)
                 .arg(first));
}

void TestTrees::tenThousandDeep()
{
    // Far past the longest path the system opens at once (PATH_MAX 4096).
    constexpr int wanted = 10000;
    const QString source = path(u"deep"_s);
    QVERIFY(QDir().mkpath(source));
    // The chain is built one name at a time from an open folder, because its full path would soon
    // be too long for mkdir. Only the current folder stays open, so descriptors do not pile up.
    int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    int depth = 0;
    for (; depth < wanted; ++depth) {
        // A refusal here is tolerated: fd still refers to the deepest folder and depth counts the
        // folders entered.
        if (::mkdirat(fd, "d", 0755) != 0)
            break;
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        // Failing to open a folder just made is different: fd is now negative, and the check after
        // the loop ends the test.
        if (fd < 0)
            break;
    }
    QVERIFY(fd >= 0);
    const int track = ::openat(fd, "x.mp3", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ::close(fd);
    QVERIFY(track >= 0);
    ::close(track);
    if (depth < wanted)
        qInfo("the file system stopped the chain at %d folders", depth);
    QVERIFY(depth >= 1000);

    // No recursion, and no work per step that grows with the depth beyond
    // a copy of the path: the generous bound only catches a run that hangs
    // or turns quadratic in the number of levels.
    const QString listPath = path(u"deep.txt"_s);
    const Finished run
        = list(typeTwo + QStringList {u"--links"_s, u"http://h/"_s, source, listPath}, 60000);
    // Removed before the checks, since a failing check returns from the function at once and would
    // leave the deep tree behind.
    TestTree::removeTree(source);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.errText(), QString());

    // Built from the depth reached, not the one wanted, so a shorter chain is still compared
    // exactly. At 10000 levels the link alone holds 20000 bytes of folders.
    QByteArrayList expected(depth, "\td");
    expected.append("<a href=\"http://h/" + QByteArray("d/").repeated(depth) + "x.mp3\" > x</a>");
    QCOMPARE(entries(TestTree::read(listPath)), expected);
}

void TestTrees::fortyThousandTracks()
{
    // Above 32767, the largest signed 16-bit value.
    constexpr int count = 40000;
    const QString source = path(u"wide"_s);
    QVERIFY(TestTree::make(source, {u"zz/last.mp3"_s}));
    const QByteArray folder = QFile::encodeName(source) + '/';
    QByteArrayList expected;
    for (int i = 1; i <= count; ++i) {
        // The expected order is by number, with t2 before t10, where a plain byte comparison would
        // put t10 first.
        const QByteArray stem = 't' + QByteArray::number(i);
        const QByteArray file = folder + stem + ".mp3";
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        expected.append(stem);
    }
    // The sub-folder follows all the tracks of its parent, so its one track also shows that the
    // walk goes on after the large folder.
    expected << "\tzz"
             << "last";

    const QString listPath = path(u"wide.txt"_s);
    const Finished run = list(typeTwo + QStringList {source, listPath});
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(entries(TestTree::read(listPath)), expected);
}

QTEST_GUILESS_MAIN(TestTrees)
#include "tst_trees.moc"
