// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeViews.h"
#include "support/FaultSupport.h"
#include "support/OddNames.h"
#include "support/TestJobs.h"
#include "support/TestTree.h"

#include "listing/ListRun.h"
#include "listing/MainFormState.h"
#include "listing/read/ReadAhead.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using Change = std::function<void(const QString &root)>;

// A library as people have them: artists, albums, tracks, a cover each.
QStringList library(int artists, int albums, int tracks)
{
    QStringList entries;
    for (int a = 1; a <= artists; ++a) {
        for (int b = 1; b <= albums; ++b) {
            const QString album = u"Artist %1/Album %2/"_s.arg(a, 2, 10, QLatin1Char('0')).arg(b);
            entries << album << album + u"cover.jpg"_s;
            for (int t = 1; t <= tracks; ++t)
                entries << album + u"%1 Song.mp3"_s.arg(t, 2, 10, QLatin1Char('0'));
        }
    }
    return entries;
}

QStringList wide(int folders)
{
    QStringList entries;
    for (int i = 0; i < folders; ++i)
        entries << u"Band %1 - Live/Track.mp3"_s.arg(i);
    return entries;
}

// A folder whose entries are more than one piece may hold, between small ones.
QStringList crowded()
{
    QStringList entries {u"A/a.mp3"_s, u"Z/z.mp3"_s};
    for (int i = 0; i < 2000; ++i)
        entries << u"M/Track %1 of a crowded folder.mp3"_s.arg(i);
    return entries;
}

QStringList deep(int levels)
{
    QString path;
    QStringList entries;
    for (int i = 0; i < levels; ++i) {
        path += u"L%1/"_s.arg(i);
        entries << path + u"Song %1.mp3"_s.arg(i);
    }
    return entries;
}

QStringList oddNames()
{
    return {u"Ångström/Été.mp3"_s,    u"Track 2/a.mp3"_s,      u"Track 10/b.MP3"_s,
            u"track 1/c.mp3"_s,       u"Ça & Là #1 %/d.mp3"_s, u"Empty/"_s,
            u"Only folders/A/B/C/"_s, u".hidden/e.mp3"_s,      u"日本/f.mp3"_s};
}

const QString base = u"http://your.ip/your.dir/"_s;

} // namespace

// Folders read ahead by a pool of threads change nothing the walk does: the
// same list, byte for byte, and the same moves of the folder list, with one
// job or eight, on still trees and on trees changed while the walk goes on.
class TestReadAhead final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void sameListWithAnyJobs_data();
    void sameListWithAnyJobs();
    void trapTreesWithAnyJobs_data();
    void trapTreesWithAnyJobs();
    void treeChangedDuringTheWalk_data();
    void treeChangedDuringTheWalk();

private:
    struct Walk
    {
        QByteArray list;
        QStringList moves; // the folder list's paths, below the source
        QStringList unread;
        int takenAhead = 0;
    };
    // How a walk runs: its jobs (more than one: those the environment asks
    // for, when it does), and whether its file entries are shown one by one
    // (else the threads reading ahead make them).
    struct Way
    {
        int jobs;
        bool quiet;
    };
    // The first is the one the others are held to.
    static constexpr Way ways[] = {{1, false}, {1, true}, {8, false}, {8, true}};
    static constexpr Way others[] = {ways[1], ways[2], ways[3]};
    struct Style
    {
        bool html;
        bool links;
    };
    Walk walk(const QString &tree, const Way &way, const QString &enteringTrigger = {},
              const Change &change = {}, const Style &style = {true, true});
    // Each way walks a copy of its own: a change made during one walk is
    // made to that walk's tree alone.
    QString copy(const QString &tree, const Way &way) const
    {
        return m_dir.filePath(
            u"j%1%2/%3"_s.arg(way.jobs).arg(way.quiet ? u" quiet" : u"").arg(tree));
    }

    QTemporaryDir m_dir;
};

namespace {

struct Tree
{
    QString name;
    QStringList entries;
};

QVector<Tree> stillTrees()
{
    return {
        {u"example"_s, TestTree::musicTree()},
        {u"library"_s, library(30, 4, 3)},
        {u"wide"_s, wide(1500)},
        {u"deep"_s, deep(300)},
        {u"crowded"_s, crowded()},
        {u"odd names"_s, oddNames()},
    };
}

struct Changed
{
    QString name;
    QString trigger; // the change is made as the walk enters this folder
    Change change;
    QByteArray shows; // what the list must show after it
    QByteArray hides; // what it must not show
};

void write(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

QVector<Changed> changedTrees()
{
    return {
        {u"folder ahead removed"_s, u"Artist 01"_s,
         [](const QString &root) { QDir(root + u"/Artist 20/Album 2"_s).removeRecursively(); },
         "Album 3", "Artist%2020/Album%202/"},
        {u"file added ahead"_s, u"Artist 01"_s,
         [](const QString &root) { write(root + u"/Artist 20/Album 1/New.mp3"_s); },
         "Artist%2020/Album%201/New.mp3", ""},
        {u"file removed ahead"_s, u"Artist 01/Album 2"_s,
         [](const QString &root) { QFile::remove(root + u"/Artist 25/Album 3/02 Song.mp3"_s); },
         "Artist%2025/Album%203/01%20Song.mp3", "Artist%2025/Album%203/02%20Song.mp3"},
        {u"folder ahead replaced"_s, u"Artist 01"_s,
         [](const QString &root) {
             QDir().rename(root + u"/Artist 20/Album 1"_s, root + u"/Artist 20/Album 9"_s);
             write(root + u"/Artist 20/Album 1/Other.mp3"_s);
         },
         "Artist%2020/Album%209/01%20Song.mp3", "Artist%2020/Album%201/01%20Song.mp3"},
        {u"sibling renamed while inside"_s, u"Artist 02/Album 1"_s,
         [](const QString &root) { QDir().rename(root + u"/Artist 03"_s, root + u"/Artist 99"_s); },
         "Artist%2099/Album%201/", "Artist%2003/"},
        {u"folder ahead made"_s, u"Artist 01"_s,
         [](const QString &root) { write(root + u"/Artist 07/Album 2/Bonus/Extra.mp3"_s); },
         "Artist%2007/Album%202/Bonus/Extra.mp3", ""},
    };
}

// A chain of folders "d" whose path runs far past the longest the system
// opens at once, with one track at its foot.
constexpr int chainDepth = 2100;

bool makeChain(const QString &root)
{
    if (!QDir().mkpath(root))
        return false;
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int depth = 0; fd >= 0 && depth < chainDepth; ++depth) {
        const int next = ::mkdirat(fd, "d", 0755) == 0
            ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
            : -1;
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    const int track = ::openat(fd, "x.mp3", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ::close(fd);
    return track >= 0 && ::close(track) == 0;
}

// Folders that cannot be read: one shut to all, one that can be read but
// not entered, whose sub-folders then cannot be read either.
const QStringList shutFolders {u"Pop"_s, u"Jazz"_s};

bool makeShut(const QString &root)
{
    return TestTree::make(root,
                          {u"a.mp3"_s, u"Pop/Hit.mp3"_s, u"Jazz/Blue.mp3"_s,
                           u"Jazz/Live/Night.mp3"_s, u"Rock/Stone.mp3"_s})
        && ::chmod(QFile::encodeName(root + u"/Pop"_s).constData(), 0) == 0
        && ::chmod(QFile::encodeName(root + u"/Jazz"_s).constData(), 0444) == 0;
}

// Trees that trap a walk, made by hand as the plain entries cannot say them.
struct TrapTree
{
    QString name;
    std::function<bool(const QString &root)> make;
    QByteArray shows; // what the list must show, so that the trap was there
};

QVector<TrapTree> trapTrees()
{
    return {
        {u"link cycles"_s,
         [](const QString &root) {
             return TestTree::make(root, {u"A/a.mp3"_s, u"B/b.mp3"_s, u"Jazz/Deep/x.mp3"_s})
                 && TestTree::symlink(u"../B"_s, root + u"/A/toB"_s)
                 && TestTree::symlink(u"../A"_s, root + u"/B/toA"_s)
                 && TestTree::symlink(u"."_s, root + u"/Self"_s)
                 && TestTree::symlink(u"../.."_s, root + u"/Jazz/Deep/Back"_s);
         },
         "A/toB/b.mp3"},
        {u"names as bytes"_s,
         [](const QString &root) {
             const qsizetype slash = root.lastIndexOf(u'/');
             return !OddNames::make(QFile::encodeName(root.left(slash)),
                                    QFile::encodeName(root.mid(slash + 1)))
                         .isEmpty();
         },
         "only_in_ff"},
        {u"past the longest path"_s, makeChain, QByteArray("d/").repeated(chainDepth) + "x.mp3"},
        {u"unreadable folders"_s, makeShut, "Rock/Stone.mp3"},
    };
}

} // namespace

void TestReadAhead::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const Way &jobs : ways) {
        for (const Tree &tree : stillTrees())
            QVERIFY(TestTree::make(copy(tree.name, jobs), tree.entries));
        QVERIFY(TestTree::make(copy(u"links"_s, jobs),
                               {u"Real/Inside/a.mp3"_s, u"Real/b.mp3"_s, u"Other/c.mp3"_s}));
        const QString links = copy(u"links"_s, jobs);
        QVERIFY(TestTree::symlink(u"../Real"_s, links + u"/Other/To real"_s));
        QVERIFY(TestTree::symlink(u".."_s, links + u"/Real/Inside/Back up"_s));
        QVERIFY(TestTree::symlink(u"missing"_s, links + u"/Dangling"_s));
        QVERIFY(TestTree::symlink(u"Real/b.mp3"_s, links + u"/Linked.mp3"_s));
        for (const Changed &changed : changedTrees())
            QVERIFY(TestTree::make(copy(changed.name, jobs), library(30, 4, 3)));
        for (const TrapTree &trap : trapTrees())
            QVERIFY2(trap.make(copy(trap.name, jobs)), qPrintable(trap.name));
    }
    // A reading made ahead is taken only of a folder that has not changed
    // for a few seconds (file system clocks tick coarsely): let them settle.
    QTest::qWait(3200);
}

void TestReadAhead::cleanupTestCase()
{
    for (const Way &jobs : ways) {
        for (const QString &folder : shutFolders)
            ::chmod(
                QFile::encodeName(copy(u"unreadable folders"_s, jobs) + u'/' + folder).constData(),
                0755);
    }
    // Deeper than any path: rm, one level at a time.
    TestTree::removeTree(m_dir.path());
}

TestReadAhead::Walk TestReadAhead::walk(const QString &tree, const Way &way,
                                        const QString &enteringTrigger, const Change &change,
                                        const Style &style)
{
    const QString source = copy(tree, way);
    Walk result;
    MainFormState state;
    state.LISTINGtype = 2;
    state.HTMLsupply = style.html;
    state.SHOWtime = false;
    state.DownAllow = style.links;
    state.BaseUrl = base;
    FakeViews views(source);
    views.disk()->dir.setJobs(way.jobs == 1 ? 1 : TestJobs::many(way.jobs));
    views.recordStatus = false;
    views.showsEntries = !way.quiet;
    views.destination = m_dir.path();
    views.name = u"list-%1%2.htm"_s.arg(way.jobs).arg(way.quiet ? u"q" : u"");
    views.title = u"Music"_s;
    bool changed = false;
    bool first = true;
    views.beforeSetPath = [&](const QString &path) {
        // The walk is held at its first move until the threads are a window
        // ahead: the readings it takes then are surely made ahead.
        if (first) {
            first = false;
            views.disk()->dir.waitForReadingAhead();
        }
        if (change && !changed && path == source + u'/' + enteringTrigger) {
            changed = true;
            // Changed after the threads have read the folders it touches.
            views.disk()->dir.waitForReadingAhead();
            change(source);
        }
    };
    const RunOutcome outcome = runList(state, views);
    if (outcome.status != RunOutcome::Status::Written)
        qWarning("the run wrote no list: %s", qPrintable(outcome.failure));
    if (change && !changed)
        qWarning("the walk never entered %s", qPrintable(enteringTrigger));
    QFile file(m_dir.filePath(views.name));
    if (file.open(QIODevice::ReadOnly))
        result.list = file.readAll();
    for (const QString &move : std::as_const(views.dirWrites))
        result.moves << move.mid(source.size());
    for (const QString &folder : std::as_const(outcome.unreadFolders))
        result.unread << folder.mid(source.size());
    result.takenAhead = views.disk()->dir.readingsTakenAhead();
    return result;
}

void TestReadAhead::sameListWithAnyJobs_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<bool>("html");
    QTest::addColumn<bool>("links");
    for (const Tree &tree : stillTrees())
        QTest::addRow("%s", qPrintable(tree.name)) << tree.name << true << true;
    QTest::addRow("links") << u"links"_s << true << true;
    // The entries' other forms, made by the threads as by the walk.
    QTest::addRow("odd names, text") << u"odd names"_s << false << true;
    QTest::addRow("odd names, no links") << u"odd names"_s << true << false;
    QTest::addRow("odd names, text, no links") << u"odd names"_s << false << false;
}

void TestReadAhead::sameListWithAnyJobs()
{
    QFETCH(QString, tree);
    QFETCH(bool, html);
    QFETCH(bool, links);
    const Style style {html, links};
    const Walk one = walk(tree, ways[0], {}, {}, style);
    QVERIFY(one.list.endsWith("</html>") || one.list.contains("Download Quillorn"));
    QCOMPARE(one.takenAhead, 0);
    const int entered
        = int(std::count_if(one.moves.cbegin(), one.moves.cend(),
                            [](const QString &move) { return !move.endsWith(u'/'); }));
    for (const Way &way : others) {
        const Walk eight = walk(tree, way, {}, {}, style);
        QCOMPARE(eight.list, one.list);
        QCOMPARE(eight.moves, one.moves);
        QCOMPARE(eight.unread, one.unread);
        // The threads did the reading, at least of the first window's folders.
        if (way.jobs > 1)
            QVERIFY2(eight.takenAhead >= std::min(entered, ReadAhead::window),
                     qPrintable(u"%1 of %2"_s.arg(eight.takenAhead).arg(entered)));
        // A folder of 1,500 is made known to the threads a part at a time:
        // they read on past its first parts.
        if (way.jobs > 1 && tree == u"wide"_s)
            QVERIFY2(eight.takenAhead > 1000, qPrintable(QString::number(eight.takenAhead)));
    }
}

void TestReadAhead::treeChangedDuringTheWalk_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<int>("row");
    int row = 0;
    for (const Changed &changed : changedTrees())
        QTest::addRow("%s", qPrintable(changed.name)) << changed.name << changed.trigger << row++;
}

void TestReadAhead::treeChangedDuringTheWalk()
{
    QFETCH(QString, tree);
    QFETCH(QString, trigger);
    QFETCH(int, row);
    const Changed changed = changedTrees().at(row);

    const Walk one = walk(tree, ways[0], trigger, changed.change);
    QVERIFY2(one.list.contains(changed.shows), changed.shows.constData());
    if (!changed.hides.isEmpty())
        QVERIFY2(!one.list.contains(changed.hides), changed.hides.constData());
    for (const Way &way : others) {
        const Walk eight = walk(tree, way, trigger, changed.change);
        QCOMPARE(eight.list, one.list);
        QCOMPARE(eight.moves, one.moves);
        QCOMPARE(eight.unread, one.unread);
        QCOMPARE(eight.takenAhead > 0, way.jobs > 1);
    }
}

void TestReadAhead::trapTreesWithAnyJobs_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QByteArray>("shows");
    for (const TrapTree &trap : trapTrees())
        QTest::addRow("%s", qPrintable(trap.name)) << trap.name << trap.shows;
}

void TestReadAhead::trapTreesWithAnyJobs()
{
    QFETCH(QString, tree);
    QFETCH(QByteArray, shows);
    const bool shut = tree == u"unreadable folders"_s;
    // Root reads a folder whatever its permissions: not while this lives,
    // in this thread and the threads it starts.
    const Faults::PermissionsBinding binding;
    if (shut && !binding.unavailable().isEmpty())
        QSKIP(qPrintable(u"permissions do not bind here: "_s + binding.unavailable()));

    const Walk one = walk(tree, ways[0]);
    QVERIFY2(one.list.contains(shows), shows.right(80).constData());
    if (shut)
        QCOMPARE(one.unread, (QStringList {u"/Jazz/Live"_s, u"/Pop"_s}));
    for (const Way &way : others) {
        const Walk eight = walk(tree, way);
        QCOMPARE(eight.list, one.list);
        QCOMPARE(eight.moves, one.moves);
        QCOMPARE(eight.unread, one.unread);
        QCOMPARE(eight.takenAhead > 0, way.jobs > 1);
    }
}

QTEST_GUILESS_MAIN(TestReadAhead)
#include "tst_readahead.moc"
