// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/kept/KeptTree.h"
#include "listing/read/FolderReader.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Watches as numbers, one per folder on disk (by its real path), as the
// system gives one per inode; a folder that cannot be watched gets none.
class FakeWatches final : public KeptTree::Watches
{
public:
    int watch(const QByteArray &path, int) override
    {
        if (refuseAll)
            return -1;
        const QByteArray real = QFile::encodeName(QFileInfo(QFile::decodeName(path)).canonicalFilePath());
        if (real.isEmpty())
            return -1;
        if (!numbers.contains(real))
            numbers.insert(real, int(numbers.size()) + 1);
        watched.insert(numbers.value(real));
        return numbers.value(real);
    }
    void unwatch(int watch) override { watched.remove(watch); }

    QHash<QByteArray, int> numbers;
    QSet<int> watched;
    bool refuseAll = false;
};

// A time long past, so that a reading is not taken as made in the same
// tick of the clock as the folder's last change.
void ageFolder(const QString &path, qint64 seconds = 1000000000)
{
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

} // namespace

// The readings a watch keeps between walks: held until their folder's watch
// tells of a change, watched once the walk is over, never kept where they
// could be wrong.
class TestKeptTree final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void readingIsHeldUntilItsFolderChanges();
    void changeBeforeTheWatchIsSeen_data();
    void changeBeforeTheWatchIsSeen();
    void folderReachedByALinkHasOneWatch();
    void refusedWatchKeepsNothing();

private:
    QByteArray path(const QString &relative = QString()) const
    {
        return QFile::encodeName(relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative));
    }
    // Reads the folder at relative and keeps it in tree.
    void keep(KeptTree &tree, const QString &relative = QString())
    {
        FolderContents contents;
        QString reason;
        QVERIFY2(FolderReader::read(path(relative), contents, &reason), qPrintable(reason));
        tree.keep(path(relative), -1, contents);
    }
    // The same for the top and then each of folders, as a walk comes to them.
    void keepFromTop(KeptTree &tree, const QStringList &folders)
    {
        tree.setTop(path());
        keep(tree);
        for (const QString &folder : folders)
            keep(tree, folder);
    }

    QTemporaryDir m_dir;
};

void TestKeptTree::init()
{
    QVERIFY(m_dir.isValid());
    QDir(m_dir.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_dir.filePath(u"Jazz/Live"_s)));
    QVERIFY(QDir().mkpath(m_dir.filePath(u"Pop"_s)));
    for (const QString &folder : {u"Jazz/Live"_s, u"Jazz"_s, u"Pop"_s, QString()})
        ageFolder(m_dir.filePath(folder));
}

void TestKeptTree::readingIsHeldUntilItsFolderChanges()
{
    FakeWatches watches;
    KeptTree tree(watches);
    keepFromTop(tree, {u"Jazz"_s, u"Jazz/Live"_s, u"Pop"_s});
    QVERIFY(!tree.isWarm());
    // Watched only once the walk is over.
    QCOMPARE(tree.watchCount(), 0);
    tree.walkEnded();
    QVERIFY(tree.isWarm());
    QCOMPARE(tree.watchCount(), 4);
    QVERIFY(!tree.takeChangedWhileRead());

    FolderContents held;
    QVERIFY(tree.find(path(u"Jazz/Live"_s), held));
    QCOMPARE(held.id, tree.idOf(watches.numbers.value(path(u"Jazz/Live"_s))));
    QCOMPARE(tree.pathOf(watches.numbers.value(path(u"Jazz/Live"_s))), path(u"Jazz/Live"_s));

    // Something named Jazz changed at the top: the top is read again, and
    // nothing below Jazz is held any more, nor watched.
    tree.changedIn(tree.topWatch(), "Jazz");
    QVERIFY(!tree.find(path(), held));
    QVERIFY(!tree.find(path(u"Jazz"_s), held));
    QVERIFY(!tree.find(path(u"Jazz/Live"_s), held));
    QVERIFY(tree.find(path(u"Pop"_s), held));
    QCOMPARE(tree.watchCount(), 2);
    QCOMPARE(watches.watched.size(), 2);

    // The folder gone itself: its place goes with its watch.
    tree.watchEnded(watches.numbers.value(path(u"Pop"_s)));
    QVERIFY(!tree.find(path(u"Pop"_s), held));
    QCOMPARE(tree.watchCount(), 1);

    // Read all again: the safety net's run.
    keep(tree);
    tree.walkEnded();
    tree.staleAll();
    QVERIFY(!tree.isWarm());
    QVERIFY(!tree.find(path(), held));
}

void TestKeptTree::changeBeforeTheWatchIsSeen_data()
{
    QTest::addColumn<bool>("inListFolder");
    QTest::addRow("a folder listed") << false;
    QTest::addRow("the list's own folder") << true;
}

// A change made after a folder was read and before its watch was added
// comes as no event: its times tell, and a run is due, unless the folder
// holds the list, whose own write moved them.
void TestKeptTree::changeBeforeTheWatchIsSeen()
{
    QFETCH(bool, inListFolder);

    FakeWatches watches;
    KeptTree tree(watches);
    keepFromTop(tree, {u"Pop"_s});
    ageFolder(m_dir.filePath(u"Pop"_s), 1100000000);
    FolderId popId;
    FolderStamp stamp;
    QVERIFY(FolderReader::identifyAt(AT_FDCWD, path(u"Pop"_s).constData(), &popId, &stamp));
    tree.walkEnded(inListFolder ? popId : FolderId());
    QCOMPARE(tree.takeChangedWhileRead(), !inListFolder);
    FolderContents held;
    QVERIFY(!tree.find(path(u"Pop"_s), held));
    QVERIFY(tree.find(path(), held));
}

void TestKeptTree::folderReachedByALinkHasOneWatch()
{
    QVERIFY(QFile::link(m_dir.filePath(u"Jazz"_s), m_dir.filePath(u"Pop/Jazz again"_s)));
    ageFolder(m_dir.filePath(u"Pop"_s));
    FakeWatches watches;
    KeptTree tree(watches);
    keepFromTop(tree, {u"Jazz"_s, u"Pop"_s, u"Pop/Jazz again"_s});
    tree.walkEnded();
    QCOMPARE(tree.watchCount(), 3);

    // A change in the folder is one in both places.
    tree.changedIn(watches.numbers.value(path(u"Jazz"_s)), "Live");
    FolderContents held;
    QVERIFY(!tree.find(path(u"Jazz"_s), held));
    QVERIFY(!tree.find(path(u"Pop/Jazz again"_s), held));
    // The link gone: the folder is still watched for its other place.
    tree.changedIn(watches.numbers.value(path(u"Pop"_s)), "Jazz again");
    QCOMPARE(tree.watchCount(), 3);
    QVERIFY(watches.watched.contains(watches.numbers.value(path(u"Jazz"_s))));
}

void TestKeptTree::refusedWatchKeepsNothing()
{
    FakeWatches watches;
    watches.refuseAll = true;
    KeptTree tree(watches);
    keepFromTop(tree, {});
    tree.walkEnded();
    FolderContents held;
    QVERIFY(!tree.find(path(), held));
    QVERIFY(!tree.isWarm());
    QCOMPARE(tree.watchCount(), 0);
}

QTEST_GUILESS_MAIN(TestKeptTree)
#include "tst_kepttree.moc"
