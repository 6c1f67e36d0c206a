// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestTree.h"

#include "gui/controls/DirListBox.h"
#include "gui/controls/FileListBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The folder and file list controls over the engine's lists: what they show,
// how the user opens a folder, and that a walk's many steps cost no rows.
class TestFolderListBoxes final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void pathRoundTrip_data();
    void pathRoundTrip();
    void changedOncePerRealChange();
    void rowsShowOpenPathThenSubFolders();
    void doubleClickOpensFolder();
    void enterOpensFolder_data();
    void enterOpensFolder();
    void highlightStaysOnFolderShown();
    void keyboardFocusIsShown();
    void unreadableFolderKeepsList();
    void settleAfterAFolderWent_data();
    void settleAfterAFolderWent();
    void manyStepsResetRowsOnce();
    void fileListFollowsPathAndPattern();

private:
    QModelIndex rowOf(const QAbstractItemView &view, const QString &text) const;

    // Deleting the QTemporaryDir deletes its folder on disk, so the tree lives as long as this
    // pointer holds it.
    std::unique_ptr<QTemporaryDir> m_tmp;
    // Has no slash at its end: the tests append parts such as "/Jazz" straight to it.
    QString m_root;
};

void TestFolderListBoxes::initTestCase()
{
    // Sends QStandardPaths to test locations, away from the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
}

// Qt Test runs this before every test function and every data row. Each gets a new tree and the
// former one is deleted, so a test may remove or add folders without disturbing the next.
void TestFolderListBoxes::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_root = m_tmp->path();
    QVERIFY(TestTree::make(m_root, TestTree::musicTree()));
}

// Finds the first row whose text equals the given name exactly, or an invalid index when there is
// none. The boxes rebuild their rows from the event loop, so callers wait with QTRY_VERIFY before
// they use a row after a change of folder.
QModelIndex TestFolderListBoxes::rowOf(const QAbstractItemView &view, const QString &text) const
{
    const QModelIndexList found = view.model()->match(view.model()->index(0, 0), Qt::DisplayRole,
                                                      text, 1, Qt::MatchExactly);
    return found.value(0);
}

void TestFolderListBoxes::pathRoundTrip_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::addRow("trailing slash") << u"/Jazz/"_s << u"/Jazz"_s;
    QTest::addRow("doubled slash") << u"/Jazz//"_s << u"/Jazz"_s;
    QTest::addRow("plain") << u"/Jazz/Live"_s << u"/Jazz/Live"_s;
}

void TestFolderListBoxes::pathRoundTrip()
{
    QFETCH(QString, written);
    QFETCH(QString, read);
    DirListBox box;
    QVERIFY(box.setPath(m_root + written));
    QCOMPARE(box.path(), m_root + read);
    // A sub-folder's text, written back, reads back unchanged.
    box.setPath(m_root);
    // list() gives a full path and not a bare name, which is why it can be handed straight back to
    // setPath().
    const QString jazz = box.list(0);
    QVERIFY(box.setPath(jazz));
    QCOMPARE(box.path(), jazz);

    // For the root the slash is the whole path, so here it must not be trimmed as a trailing one.
    DirListBox root;
    QVERIFY(root.setPath(u"/"_s));
    QCOMPARE(root.path(), u"/"_s);
}

void TestFolderListBoxes::changedOncePerRealChange()
{
    DirListBox box;
    QVERIFY(box.setPath(m_root));
    // Attached after the first setPath(), so that the counts below start from zero.
    QSignalSpy changed(&box, &DirListBox::changed);

    QVERIFY(box.setPath(m_root + u"/"_s));
    QCOMPARE(changed.count(), 0);
    QVERIFY(box.setPath(m_root + u"/Pop"_s));
    QCOMPARE(changed.count(), 1);
    // The walk moves the engine's list itself: the control tells of it too.
    QVERIFY(box.folders().setPath(m_root));
    QCOMPARE(changed.count(), 2);
    // A refused path leaves both the signal count and the folder shown as they were.
    QVERIFY(!box.setPath(m_root + u"/Nowhere"_s));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(box.path(), m_root);
}

void TestFolderListBoxes::rowsShowOpenPathThenSubFolders()
{
    DirListBox box;
    QVERIFY(box.setPath(m_root + u"/Jazz"_s));
    QAbstractItemModel *model = box.model();
    const QStringList parts = QString(m_root + u"/Jazz"_s).split(u'/', Qt::SkipEmptyParts);
    // For a root of /tmp/x the parts are tmp, x and Jazz, so open is 4: rows 0 to 3 hold /, tmp, x
    // and Jazz, and Live is row 4. That makes the expected row count 5. Skipping empty parts drops
    // the empty text before the leading slash.
    const int open = int(parts.size()) + 1; // the root, then every folder down to Jazz
    QTRY_COMPARE(model->rowCount(), open + 1);

    QCOMPARE(model->index(0, 0).data().toString(), u"/"_s);
    for (int i = 0; i < parts.size(); ++i)
        QCOMPARE(model->index(i + 1, 0).data().toString(), parts.at(i));
    QCOMPARE(model->index(open, 0).data().toString(), u"Live"_s);
    // The folder shown is the current row.
    QCOMPARE(box.currentIndex().row(), open - 1);
}

void TestFolderListBoxes::doubleClickOpensFolder()
{
    DirListBox box;
    // Tall enough to show the whole open path and the sub-folders: a click only reaches a row that
    // lies inside the viewport.
    box.resize(300, 600);
    QVERIFY(box.setPath(m_root));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QSignalSpy changed(&box, &DirListBox::changed);

    QTRY_VERIFY(rowOf(box, u"Pop"_s).isValid());
    // Taken once for both clicks: the single click opens nothing, so the rows stay where they are.
    const QPoint pop = box.visualRect(rowOf(box, u"Pop"_s)).center();
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, pop);
    QCOMPARE(changed.count(), 0); // one click only selects
    QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, pop);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(box.path(), m_root + u"/Pop"_s);
}

void TestFolderListBoxes::enterOpensFolder_data()
{
    // Return and the keypad's Enter are different key codes in Qt, so each needs its own row.
    QTest::addColumn<int>("key");
    QTest::addRow("return") << int(Qt::Key_Return);
    QTest::addRow("enter") << int(Qt::Key_Enter);
}

void TestFolderListBoxes::enterOpensFolder()
{
    QFETCH(int, key);
    DirListBox box;
    QVERIFY(box.setPath(m_root + u"/Jazz"_s));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTRY_VERIFY(rowOf(box, u"Live"_s).isValid());
    QSignalSpy changed(&box, &DirListBox::changed);

    QTest::keyClick(&box, Qt::Key_Down); // from Jazz to its sub-folder Live
    QTest::keyClick(&box, Qt::Key(key));
    QCOMPARE(box.path(), m_root + u"/Jazz/Live"_s);
    // Up the open path: the row of the parent folder.
    QTRY_VERIFY(rowOf(box, u"Jazz"_s).isValid());
    // Moves only the keyboard's place to an ancestor row. The key press after it does the opening,
    // so the total is two signals for two folders opened.
    box.setCurrentIndex(rowOf(box, u"Jazz"_s));
    QTest::keyClick(&box, Qt::Key(key));
    QCOMPARE(box.path(), m_root + u"/Jazz"_s);
    QCOMPARE(changed.count(), 2);
}

void TestFolderListBoxes::highlightStaysOnFolderShown()
{
    DirListBox box;
    QVERIFY(box.setPath(m_root + u"/Jazz"_s));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTRY_VERIFY(rowOf(box, u"Live"_s).isValid());
    // Reads the selection and not the current index. The control keeps the two apart: the
    // selection marks the folder shown, the current index marks where the keyboard is.
    const auto highlighted = [&box] {
        QStringList names;
        for (const QModelIndex &index : box.selectionModel()->selectedIndexes())
            names.append(index.data().toString());
        return names;
    };
    QCOMPARE(highlighted(), QStringList {u"Jazz"_s});

    // Keys and a click move the keyboard's place; the highlight stays on
    // the folder whose files are shown.
    QTest::keyClick(&box, Qt::Key_Down);
    QCOMPARE(box.currentIndex(), rowOf(box, u"Live"_s));
    // The first Up returns from Live to Jazz, the second goes on to the parent folder's row.
    // Neither may take the highlight along.
    QTest::keyClick(&box, Qt::Key_Up);
    QTest::keyClick(&box, Qt::Key_Up);
    // Besides testing the click, this puts the keyboard's place back on Live, which the Return key
    // below then opens.
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {},
                      box.visualRect(rowOf(box, u"Live"_s)).center());
    QCOMPARE(box.path(), m_root + u"/Jazz"_s);
    QCOMPARE(highlighted(), QStringList {u"Jazz"_s});

    // Opened: the highlight moves with the folder shown.
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(box.path(), m_root + u"/Jazz/Live"_s);
    // The path changes at once but the rows follow from the event loop, so the highlight has to be
    // waited for.
    QTRY_COMPARE(highlighted(), QStringList {u"Live"_s});
}

void TestFolderListBoxes::keyboardFocusIsShown()
{
    // The box needs a second widget beside it that can take the focus away. Both are children of
    // the window, which deletes them.
    QWidget window;
    auto *box = new DirListBox(&window);
    auto *other = new QLineEdit(&window);
    box->setGeometry(0, 0, 200, 200);
    other->setGeometry(0, 210, 200, 20);
    QVERIFY(box->setPath(m_root + u"/Jazz"_s));
    window.show();
    // A widget reports hasFocus() only while its window is the active one, so without activation
    // the focus checks below would time out.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(rowOf(*box, u"Live"_s).isValid());

    // The highlight of the folder shown, right of its name.
    const QRect shown = box->visualRect(rowOf(*box, u"Jazz"_s));
    // visualRect() is in viewport coordinates while grab() pictures the whole box with its frame,
    // hence the mapping. The point lies 4 pixels in from the right end of the row, or of the
    // viewport if the row is wider, to miss the text.
    const QPoint inHighlight = box->viewport()->mapTo(
        box, QPoint(qMin(shown.right(), box->viewport()->width()) - 4, shown.center().y()));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    const QImage unfocused = box->grab().toImage();
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    const QImage focused = box->grab().toImage();
    QVERIFY(focused.pixelColor(inHighlight) != unfocused.pixelColor(inHighlight));
    // The keyboard's place, once moved off the highlight, is seen too.
    QTest::keyClick(box, Qt::Key_Down);
    // The second picture is compared as a whole, since the mark of the keyboard's place may be
    // drawn anywhere in its row.
    QVERIFY(box->grab().toImage() != focused);
}

void TestFolderListBoxes::unreadableFolderKeepsList()
{
    DirListBox box;
    QVERIFY(box.setPath(m_root));
    QSignalSpy changed(&box, &DirListBox::changed);
    QString reason;
    QVERIFY(!box.setPath(m_root + u"/Alpha.mp3"_s, &reason)); // a file is no folder
    QVERIFY(!reason.isEmpty());
    QCOMPARE(box.path(), m_root);
    // The three sub-folders of the root are still listed: a refused path does not empty this list,
    // unlike the file list's.
    QCOMPARE(box.listCount(), 3);
    QCOMPARE(changed.count(), 0);
}

void TestFolderListBoxes::settleAfterAFolderWent_data()
{
    // The paths are relative to m_root, so an empty settled path means m_root itself.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("settled");
    QTest::addColumn<QStringList>("subFolders");
    QTest::addRow("nothing gone") << u"/Jazz"_s << QString() << u"/Jazz"_s
                                  << QStringList {u"Live"_s};
    // Both /Jazz/Live and /Jazz are gone, so the nearest folder left is the root of the tree,
    // which now lists only Pop and Rock.
    QTest::addRow("the folder shown, and the one above")
        << u"/Jazz/Live"_s << u"/Jazz"_s << QString() << QStringList {u"Pop"_s, u"Rock"_s};
    // The folder shown still exists, so settle() returns false and no signal comes, yet the list
    // must lose Live.
    QTest::addRow("a sub-folder") << u"/Jazz"_s << u"/Jazz/Live"_s << u"/Jazz"_s << QStringList();
}

void TestFolderListBoxes::settleAfterAFolderWent()
{
    // As after a disk is unmounted from the folder shown or from one of its
    // sub-folders.
    QFETCH(QString, shown);
    QFETCH(QString, removed);
    QFETCH(QString, settled);
    QFETCH(QStringList, subFolders);
    DirListBox box;
    QVERIFY(box.setPath(m_root + shown));
    QSignalSpy changed(&box, &DirListBox::changed);
    // Without this check an empty entry would remove m_root itself, the whole tree.
    if (!removed.isEmpty())
        QVERIFY(QDir(m_root + removed).removeRecursively());

    // settle() returns true just when it had to move to another folder. It also reads the
    // sub-folders again before it returns, so the list can be checked without waiting.
    QCOMPARE(box.settle(), settled != shown);
    QCOMPARE(box.path(), m_root + settled);
    QCOMPARE(changed.count(), settled != shown ? 1 : 0);
    QStringList listed;
    // list() gives full paths, so each is cut down to its last name for the comparison.
    for (int i = 0; i < box.listCount(); ++i)
        listed.append(QFileInfo(box.list(i)).fileName());
    QCOMPARE(listed, subFolders);
    // The rows come later than the list. The wait also covers Live disappearing, when the expected
    // value is false.
    QTRY_VERIFY(rowOf(box, u"Live"_s).isValid() == subFolders.contains(u"Live"_s));
}

void TestFolderListBoxes::manyStepsResetRowsOnce()
{
    DirListBox box;
    FileListBox files;
    // Runs inside each change of folder, so the file list takes every step of the walk too. Naming
    // files as the context ends the connection when it is destroyed.
    QObject::connect(&box, &DirListBox::changed, &files, [&] { files.setPath(box.path()); });
    QVERIFY(box.setPath(m_root));
    files.setPath(m_root);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Lets the first fill of the rows finish, so its reset is not counted by the spies below.
    QTRY_COMPARE(files.model()->rowCount(), 2);

    QSignalSpy folderResets(box.model(), &QAbstractItemModel::modelReset);
    QSignalSpy fileResets(files.model(), &QAbstractItemModel::modelReset);
    // As a walk does, without the event loop running in between.
    for (int round = 0; round < 500; ++round) {
        // Three moves a round make 1500 changes of folder, and each also sets the path of the file
        // list through the connection above.
        box.folders().setPath(m_root + u"/Jazz"_s);
        box.folders().setPath(m_root + u"/Jazz/Live"_s);
        box.folders().setPath(m_root);
    }
    // The resets are held back until the event loop runs. The first QTRY_COMPARE below runs it,
    // and then one reset covers all the steps.
    QCOMPARE(folderResets.count(), 0);
    QCOMPARE(fileResets.count(), 0);
    QCOMPARE(files.listCount(), 2); // the data itself is never behind
    QTRY_COMPARE(folderResets.count(), 1);
    QTRY_COMPARE(fileResets.count(), 1);
    // The open path takes one row per slash and one more: /tmp/x has two slashes and gives the
    // three rows /, tmp and x.
    QCOMPARE(box.model()->rowCount(), box.listCount() + int(m_root.count(u'/')) + 1);
}

void TestFolderListBoxes::fileListFollowsPathAndPattern()
{
    // Adds two files beside Hit.mp3, so the pattern has something to leave out.
    QVERIFY(TestTree::make(m_root, {u"Pop/Cover.JPG"_s, u"Pop/Liner.txt"_s}));
    FileListBox files;
    QCOMPARE(files.pattern(), u"*.mp3"_s);
    QVERIFY(files.setPath(m_root + u"/Pop/"_s));
    QCOMPARE(files.path(), m_root + u"/Pop"_s);
    QCOMPARE(files.listCount(), 1);
    QCOMPARE(files.list(0), u"Hit.mp3"_s);
    QTRY_COMPARE(files.model()->rowCount(), 1);
    QCOMPARE(files.model()->index(0, 0).data().toString(), u"Hit.mp3"_s);

    // The lower-case pattern has to find Cover.JPG, so letter case is ignored. The list is
    // filtered again at once, without another setPath().
    files.setPattern(u"*.jpg"_s);
    QCOMPARE(files.listCount(), 1);
    QCOMPARE(files.list(0), u"Cover.JPG"_s);
    QTRY_COMPARE(files.model()->index(0, 0).data().toString(), u"Cover.JPG"_s);

    // Unlike the folder list, which keeps its content, the file list is emptied when its folder
    // cannot be read.
    QVERIFY(!files.setPath(m_root + u"/Nowhere"_s));
    QCOMPARE(files.listCount(), 0);
    QTRY_COMPARE(files.model()->rowCount(), 0);
}

QTEST_MAIN(TestFolderListBoxes)
#include "tst_folderlistboxes.moc"
