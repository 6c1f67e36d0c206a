// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeViews.h"
#include "support/TestTree.h"

#include "listing/walk/DirList.h"
#include "listing/read/FolderReader.h"
#include "listing/ListRun.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The folder and file lists as the engine reads the disk through them.
class TestViews final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void patternIgnoresCase();
    // Qt Test pairs rows with a test by name: the _data() slot runs first, then the test runs once
    // per row it added. Rename one and the other must follow.
    void patternMatchesAsLetterCaseBlindEnding_data();
    void patternMatchesAsLetterCaseBlindEnding();
    void hiddenNamesLeftOut();
    void naturalOrderOnDisk();
    void symbolicLinksFollowed();
    void pathReadsBackWithoutTrailingSlash_data();
    void pathReadsBackWithoutTrailingSlash();
    void rootStaysRoot();
    void changedOnlyWhenTheFolderChanges();
    void refusedPathChangesNothing();
    void movesDownAndUpKeepNoFolderOpenTooMany_data();
    void movesDownAndUpKeepNoFolderOpenTooMany();
    void childPath_data();
    void childPath();

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    // Path of m_tmp's folder with no slash at its end: tests append "/name" to it and compare the
    // results as text.
    QString m_root;
};

// Qt Test runs init() before each test function and again before each data row, so no test meets
// files left by another. Assigning the new QTemporaryDir destroys the previous one, which removes
// its folder.
void TestViews::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_root = m_tmp->path();
}

void TestViews::patternIgnoresCase()
{
    // The near misses matter here: "a.mp3.txt" has the ending in the middle, "mp3" lacks the dot,
    // and "dir.mp3/" is a folder. The test sets no pattern, so it rests on the one the file list
    // starts with.
    QVERIFY(TestTree::make(m_root,
                           {u"SONG.MP3"_s, u"song2.Mp3"_s, u"a.mp3"_s, u"note.txt"_s,
                            u"a.mp3.txt"_s, u"mp3"_s, u"dir.mp3/"_s}));
    DiskSource source(m_root);
    QCOMPARE(source.files.names(), (QStringList {u"a.mp3"_s, u"SONG.MP3"_s, u"song2.Mp3"_s}));
    QCOMPARE(source.dir.names(), QStringList {u"dir.mp3"_s});
}

void TestViews::patternMatchesAsLetterCaseBlindEnding_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    // Plain ASCII is told from its bytes; anything else, as the Kelvin sign
    // and the long s that fold to ASCII letters, by the general rule.
    const QString kelvin = QString(QChar(0x212A));
    const QString longS = QString(QChar(0x17F));
    const QStringList names {u"a.mp3"_s,        u"A.MP3"_s,
                             u"é.Mp3"_s,        u"mp3"_s,
                             u".mp3"_s,         u"x.mpé"_s,
                             u"x.mp4"_s,        u"x.m\u00c93"_s,
                             u"x.mks"_s,        u"x.m"_s + kelvin + u"s"_s,
                             u"x.mk"_s + longS, u"x.M"_s + kelvin + u"S"_s,
                             u"日本.MKS"_s,     QString()};
    for (const QString &pattern : {u"*.mp3"_s, u"*.mks"_s, u"*.MkS"_s, u"*é3"_s}) {
        for (const QString &name : names)
            QTest::addRow("%s %s", qPrintable(pattern), qPrintable(name)) << pattern << name;
    }
}

void TestViews::patternMatchesAsLetterCaseBlindEnding()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    FileList files;
    files.setPattern(pattern);
    // Qt's own case-blind endsWith() on the text after the star gives the expected answer, so a
    // shortcut in matches() may not differ from it. For "*.mks" the ending compared is ".mks".
    // Each pattern must therefore begin with its one star.
    QCOMPARE(files.matches(name), name.endsWith(pattern.mid(1), Qt::CaseInsensitive));
}

void TestViews::hiddenNamesLeftOut()
{
    // ".hidden.mp3" has the right ending, so its leading dot alone must keep it out.
    QVERIFY(TestTree::make(m_root,
                           {u".hidden.mp3"_s, u".Hidden/a.mp3"_s, u"shown.mp3"_s, u"Shown/"_s}));
    DiskSource source(m_root);
    QCOMPARE(source.files.names(), QStringList {u"shown.mp3"_s});
    QCOMPARE(source.dir.names(), QStringList {u"Shown"_s});
}

void TestViews::naturalOrderOnDisk()
{
    // Runs of digits compare as numbers, so "Track 2" comes before "Track 10". Case does not split
    // the list, and É sorts among the E's: by code point "Écho" would come after "Track 10".
    QVERIFY(TestTree::make(m_root,
                           {u"Track 10.mp3"_s, u"Track 2.mp3"_s, u"track 1.mp3"_s, u"Écho.mp3"_s,
                            u"echo 2.mp3"_s, u"Ezra.mp3"_s, u"Disc 10/"_s, u"disc 2/"_s, u"Élan/"_s,
                            u"Ezra/"_s}));
    DiskSource source(m_root);
    QCOMPARE(source.files.names(),
             (QStringList {u"echo 2.mp3"_s, u"Écho.mp3"_s, u"Ezra.mp3"_s, u"track 1.mp3"_s,
                           u"Track 2.mp3"_s, u"Track 10.mp3"_s}));
    QCOMPARE(source.dir.names(), (QStringList {u"disc 2"_s, u"Disc 10"_s, u"Élan"_s, u"Ezra"_s}));
    // list() gives full paths in the same order.
    QCOMPARE(source.dir.list(0), m_root + u"/disc 2"_s);
    QCOMPARE(source.dir.list(3), m_root + u"/Ezra"_s);
}

void TestViews::symbolicLinksFollowed()
{
    const QString src = m_root + u"/src"_s;
    QVERIFY(TestTree::make(m_root,
                           {u"elsewhere/real.mp3"_s, u"elsewhere/Folder/inner.mp3"_s, u"src/"_s}));
    // A relative target is resolved from the folder that holds the link, here src, hence the
    // "../".
    QVERIFY(TestTree::symlink(u"../elsewhere/real.mp3"_s, src + u"/link.mp3"_s));
    QVERIFY(TestTree::symlink(m_root + u"/elsewhere/Folder"_s, src + u"/LinkDir"_s));
    // The name fits the pattern but the target does not exist, so the link must not be listed as a
    // file.
    QVERIFY(TestTree::symlink(u"missing.mp3"_s, src + u"/broken.mp3"_s));

    DiskSource source(src);
    QCOMPARE(source.files.names(), QStringList {u"link.mp3"_s});
    QCOMPARE(source.dir.names(), QStringList {u"LinkDir"_s});

    QVERIFY(source.dir.setPath(source.dir.list(0)));
    // The path keeps the link's name instead of turning into elsewhere/Folder, so paths built from
    // it stay below src.
    QCOMPARE(source.dir.path(), src + u"/LinkDir"_s);
    QCOMPARE(source.files.names(), QStringList {u"inner.mp3"_s});
}

void TestViews::pathReadsBackWithoutTrailingSlash_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addRow("one slash") << u"/"_s;
    QTest::addRow("two slashes") << u"//"_s;
    QTest::addRow("none") << QString();
}

void TestViews::pathReadsBackWithoutTrailingSlash()
{
    QFETCH(QString, suffix);
    QVERIFY(TestTree::make(m_root, {u"Music/Jazz/"_s}));
    DirList dir;
    QVERIFY(dir.setPath(m_root + u"/Music"_s + suffix));
    QCOMPARE(dir.path(), m_root + u"/Music"_s);
    // Joining must not double the slash: a path kept as "/Music/" would give "/Music//Jazz" here.
    QCOMPARE(dir.list(0), m_root + u"/Music/Jazz"_s);
}

void TestViews::rootStaysRoot()
{
    DirList dir;
    QVERIFY(dir.setPath(u"/"_s));
    // Dropping the slash at the end must spare the root, whose whole path is that slash.
    QCOMPARE(dir.path(), u"/"_s);
    // With an empty list the loop below would pass without checking anything.
    QVERIFY(dir.listCount() > 0);
    for (int i = 0; i < dir.listCount(); ++i)
        QCOMPARE(dir.list(i), u"/"_s + dir.names().at(i));
}

void TestViews::changedOnlyWhenTheFolderChanges()
{
    QVERIFY(TestTree::make(m_root, {u"top.mp3"_s, u"Sub/inner.mp3"_s}));
    DiskSource source(m_root);
    // The spy is attached after DiskSource has set its first folder, so that change is not in the
    // count.
    QSignalSpy changed(&source.dir, &DirList::changed);

    QVERIFY(source.dir.setPath(m_root + u"/Sub"_s));
    QCOMPARE(changed.size(), 1);
    // The file list has followed by the time the write returns.
    QCOMPARE(source.files.names(), QStringList {u"inner.mp3"_s});

    // The same folder written with a slash is accepted but is no change, so the count stays at 1.
    QVERIFY(source.dir.setPath(m_root + u"/Sub/"_s));
    QCOMPARE(changed.size(), 1);

    QVERIFY(source.dir.setPath(m_root + u'/'));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(source.files.names(), QStringList {u"top.mp3"_s});
}

void TestViews::refusedPathChangesNothing()
{
    // "file" does not end in ".mp3", so it may stand here without showing up in the file list
    // checked below.
    QVERIFY(TestTree::make(m_root, {u"top.mp3"_s, u"Sub/"_s, u"file"_s}));
    DiskSource source(m_root);
    QSignalSpy changed(&source.dir, &DirList::changed);

    const QStringList refused {m_root + u"/missing"_s, m_root + u"/file"_s, QString()};
    for (const QString &bad : refused) {
        // Declared inside the loop so that each refusal has to give its own reason, not inherit
        // the last one.
        QString reason;
        QVERIFY(!source.dir.setPath(bad, &reason));
        QVERIFY2(!reason.isEmpty(), qPrintable(bad));
    }
    // A refusal must leave the old folder in place in both lists and send no signal that would
    // make the file list read again.
    QCOMPARE(changed.size(), 0);
    QCOMPARE(source.dir.path(), m_root);
    QCOMPARE(source.dir.names(), QStringList {u"Sub"_s});
    QCOMPARE(source.files.names(), QStringList {u"top.mp3"_s});
}

void TestViews::movesDownAndUpKeepNoFolderOpenTooMany_data()
{
    QTest::addColumn<int>("depth");
    QTest::addRow("all kept open") << 8;
    QTest::addRow("deeper than kept open") << 100;
}

void TestViews::movesDownAndUpKeepNoFolderOpenTooMany()
{
    // A chain of folders, each with a sibling "z" the way back up must show.
    QFETCH(int, depth);
    // Counts this process's open descriptors through Linux's /proc. The listing opens one itself,
    // the same in each call, so only differences between counts mean anything. QDir::System keeps
    // links in the count whose target is no ordinary path, such as pipes and sockets.
    const auto openFiles = [] {
        // Folders too: their links in the list name folders.
        return QDir(u"/proc/self/fd"_s)
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
            .size();
    };
    // For a depth of 2 the tree is "z/", "d/z/" and "d/d/": the deepest folder is empty, and those
    // above it hold "d" and "z".
    QString chain;
    QStringList tree;
    for (int i = 0; i < depth; ++i) {
        tree.append(chain + u"z/"_s);
        chain += u"d/"_s;
    }
    tree.append(chain);
    QVERIFY(TestTree::make(m_root, tree));
    DirList dir;
    QVERIFY(dir.setPath(m_root));
    const qsizetype shownOpen = openFiles();

    // Down as a walk goes, by the paths the list gives, then back up by the
    // paths with a slash after them.
    for (int i = 0; i < depth; ++i)
        QVERIFY2(dir.setNativePath(dir.nativeList(0)), qPrintable(dir.path()));
    // "d" sorts before "z", so nativeList(0) led down the chain. chopped(1) takes off the slash
    // that chain ends with.
    QCOMPARE(dir.path(), m_root + u'/' + chain.chopped(1));
    // Some folders passed on the way down are still held open, beyond the one shown.
    QVERIFY(openFiles() > shownOpen);
    for (int i = 0; i < depth; ++i) {
        const QByteArray path = dir.nativePath();
        // Cuts after the last slash: "/tmp/x/d/d" becomes "/tmp/x/d/", the parent with its slash.
        QVERIFY(dir.setNativePath(path.left(path.lastIndexOf('/') + 1)));
        QCOMPARE(dir.names(), (QStringList {u"d"_s, u"z"_s}));
    }
    QCOMPARE(dir.path(), m_root);
    // Back at the start the count must be the same as before, or folders left behind still hold
    // descriptors.
    QCOMPARE(openFiles(), shownOpen);

    // Let go of half way down: nothing stays open, and the way up still goes.
    for (int i = 0; i < depth / 2; ++i)
        QVERIFY(dir.setNativePath(dir.nativeList(0)));
    dir.release();
    QVERIFY(!dir.isHeld());
    // One fewer than at the start, since release() lets go of the shown folder as well.
    QCOMPARE(openFiles(), shownOpen - 1);
    // The path outlives release(), so the next move can start from it by name.
    QVERIFY(dir.setNativePath(dir.nativePath() + "/.."));
    QCOMPARE(dir.names(), (QStringList {u"d"_s, u"z"_s}));
}

void TestViews::childPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::addRow("sub-folder") << u"/srv/www"_s << u"mp3.htm"_s << u"/srv/www/mp3.htm"_s;
    QTest::addRow("root") << u"/"_s << u"mp3.txt"_s << u"/mp3.txt"_s;
    QTest::addRow("folder with slash") << u"/srv/"_s << u"mp3.txt"_s << u"/srv/mp3.txt"_s;
    // Spaces at the front and before the dot, and the capitals, must come through untouched.
    QTest::addRow("name as typed") << u"/srv"_s << u" My List .TXT"_s << u"/srv/ My List .TXT"_s;
}

void TestViews::childPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(FolderReader::childPath(folder, name), expected);
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestViews)
#include "tst_views.moc"
