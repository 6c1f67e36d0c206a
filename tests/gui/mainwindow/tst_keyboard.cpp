// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestTree.h"
#include "support/WindowSession.h"

#include "gui/controls/DirListBox.h"
#include "gui/controls/FileListBox.h"
#include "gui/infowindows/Form2.h"
#include "gui/infowindows/Form3.h"
#include "gui/options/frmOptions.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

// The window reached with the keyboard alone, folders dropped on it, and the
// folders of the last list shown at the next start.
class TestKeyboard final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sends QStandardPaths to its test folders before the first window starts, away from the
    // user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();

    void enterMakesTheList_data();
    void enterMakesTheList();
    void shortcutsOpenTheirWindows_data();
    void shortcutsOpenTheirWindows();
    void escapeClosesTheInfoWindows_data();
    void escapeClosesTheInfoWindows();
    void ctrlQQuits();
    void f5ReadsTheFoldersAgain();
    void ctrlTabLeavesFocusOnThePage();
    void droppedFolderShowsOnItsSide_data();
    void droppedFolderShowsOnItsSide();
    void lastFoldersShownAtNextStart_data();
    void lastFoldersShownAtNextStart();
    void htmlListOpensInTheBrowser();
    void accessibleNamesFollowTheLanguage_data();
    void accessibleNamesFollowTheLanguage();

private:
    // Starts the window, shown and active, so that keys reach it.
    Form1 &startActive(WindowSession &session);

    // Held by pointer so that init() can put a fresh folder in its place; m_music and m_out are
    // paths inside it and go stale with it.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_music;
    QString m_out;
};

// Qt Test calls this before each data row, so folders that one row adds or deletes do not reach
// the next. Replacing the old QTemporaryDir removes its files.
void TestKeyboard::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_music = m_tmp->filePath(u"music"_s);
    m_out = m_tmp->filePath(u"out"_s);
    QVERIFY(TestTree::make(m_music, TestTree::musicTree()));
    QVERIFY(QDir().mkpath(m_out));
}

// Shortcuts are matched against the active window, so showing it is not enough. A failure to
// activate only warns: QVERIFY returns without a value, which a function returning a reference
// cannot do.
Form1 &TestKeyboard::startActive(WindowSession &session)
{
    Form1 &window = session.start();
    window.show();
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowActive(&window))
        qWarning("the window did not become active");
    return window;
}

void TestKeyboard::enterMakesTheList_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    QTest::addRow("Enter on the list button") << u"Command1"_s << int(Qt::Key_Return);
    // Qt gives the keypad key a code of its own, so a control that answered Key_Return alone would
    // fail this row.
    QTest::addRow("keypad Enter on the list button") << u"Command1"_s << int(Qt::Key_Enter);
    QTest::addRow("Enter in the name box") << u"Text4"_s << int(Qt::Key_Return);
}

void TestKeyboard::enterMakesTheList()
{
    QFETCH(QString, focused);
    QFETCH(int, key);
    WindowSession session;
    // Turns off opening the finished list in Notepad, which is on by default. It has to be stored
    // before the window starts, because that is when the options are read.
    session.settings().write(SettingKeys::RunNote, u"Non"_s);
    startActive(session);
    session.chooseFolders(m_music, m_out);
    auto *control = session.control<QWidget>(focused);
    control->setFocus(Qt::TabFocusReason);
    // The answer is set before the key is sent: the run and its message box take place inside
    // keyClick, so a later line would come too late. For the same reason the file is checked below
    // without waiting.
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    QTest::keyClick(control, Qt::Key(key));
    QVERIFY(QFile::exists(m_out + u"/mp3.txt"_s));
    // The run disabled the control meanwhile; the focus came back to it.
    QCOMPARE(QApplication::focusWidget(), control);
}

void TestKeyboard::shortcutsOpenTheirWindows_data()
{
    QTest::addColumn<QKeySequence>("keys");
    // The object name by which the window is found among the main window's children.
    QTest::addColumn<QString>("window");
    QTest::addRow("F1: About") << QKeySequence(Qt::Key_F1) << u"Form2"_s;
    QTest::addRow("Ctrl+comma: options")
        << QKeySequence(Qt::CTRL | Qt::Key_Comma) << u"frmOptions"_s;
}

void TestKeyboard::shortcutsOpenTheirWindows()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, window);
    WindowSession session;
    Form1 &main = startActive(session);
    QTest::keySequence(&main, keys);
    auto *opened = main.findChild<QWidget *>(window);
    QVERIFY(opened);
    // Finding the window proves little for the options dialog, which exists as soon as the main
    // window has started. Being visible is what the keys have to bring about.
    QTRY_VERIFY(opened->isVisible());
}

void TestKeyboard::escapeClosesTheInfoWindows_data()
{
    // The object name of the menu action that opens the window.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("window");
    QTest::addRow("About") << u"mnuAbout"_s << u"Form2"_s;
    QTest::addRow("credits") << u"mnuTavo"_s << u"Form3"_s;
}

void TestKeyboard::escapeClosesTheInfoWindows()
{
    QFETCH(QString, item);
    QFETCH(QString, window);
    WindowSession session;
    Form1 &main = startActive(session);
    session.control<QAction>(item)->trigger();
    // A QPointer, because the window deletes itself when closed and the test ends by waiting for
    // that.
    QPointer<QWidget> shown = main.findChild<QWidget *>(window);
    QVERIFY(shown && shown->isVisible());
    // The main window was the active one until now; the Escape key is meant for the info window.
    QApplication::setActiveWindow(shown);
    QVERIFY(QTest::qWaitForWindowActive(shown));
    QTest::keyClick(shown, Qt::Key_Escape);
    // Closed, and discarded as its close box does.
    QTRY_VERIFY(!shown);
}

void TestKeyboard::ctrlQQuits()
{
    WindowSession session;
    Form1 &window = startActive(session);
    QTest::keySequence(&window, QKeySequence(Qt::CTRL | Qt::Key_Q));
    QTRY_VERIFY(!window.isVisible());
    // Going to the tray would hide the window as well; no icon added tells quitting from that.
    QVERIFY(!session.tray.added);
}

void TestKeyboard::f5ReadsTheFoldersAgain()
{
    WindowSession session;
    Form1 &window = startActive(session);
    session.chooseFolders(m_music, m_out);
    auto *dir1 = session.control<DirListBox>(u"Dir1"_s);
    auto *dir2 = session.control<DirListBox>(u"Dir2"_s);
    auto *file1 = session.control<FileListBox>(u"File1"_s);
    // Counted before the disk changes, so the checks below do not depend on what the music tree
    // holds.
    const int folders = dir1->listCount();
    const int files = file1->listCount();
    // One new folder and one new track at the top level. The track inside the new folder must not
    // count, so each list grows by exactly one.
    QVERIFY(TestTree::make(m_music, {u"New folder/Track.mp3"_s, u"New track.mp3"_s}));
    QVERIFY(QDir().mkpath(m_out + u"/Made later"_s));
    QTest::keyClick(&window, Qt::Key_F5);
    QCOMPARE(dir1->listCount(), folders + 1);
    QCOMPARE(file1->listCount(), files + 1);
    // m_out was empty until now, so the count is absolute: the list counts sub-folders and not the
    // folders above them.
    QCOMPARE(dir2->listCount(), 1);
}

void TestKeyboard::ctrlTabLeavesFocusOnThePage()
{
    WindowSession session;
    Form1 &window = startActive(session);
    session.control<QAction>(u"mnuOptions"_s)->trigger();
    auto *dialog = window.findChild<frmOptions *>();
    QApplication::setActiveWindow(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    dialog->findChild<QWidget *>(u"Check1"_s)->setFocus(Qt::TabFocusReason);
    for (int page = 1; page <= 4; ++page) {
        // Sent to whichever control has the focus, so each press goes on from where the last one
        // left it. The checks below stop the test before a press could be sent to no control.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        const QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus && focus->isVisible() && focus->isEnabled(),
                 qPrintable(u"no control has the focus after Ctrl+Tab to page %1"_s.arg(page)));
        // The focus must not have slipped back to the main window, whose controls are visible and
        // enabled too.
        QCOMPARE(focus->window(), dialog);
    }
}

void TestKeyboard::droppedFolderShowsOnItsSide_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("dropped"); // inside the music folder
    // The folder list that must show the result, and in the next column the folder expected,
    // relative to the music folder.
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("shown");
    QTest::addRow("folder on the source") << u"Frame1"_s << u"Rock"_s << u"Dir1"_s << u"Rock"_s;
    QTest::addRow("folder on the target") << u"Frame2"_s << u"Rock"_s << u"Dir2"_s << u"Rock"_s;
    // A file stands for its folder.
    QTest::addRow("file on the target")
        << u"Frame2"_s << u"Jazz/Blue in Green.mp3"_s << u"Dir2"_s << u"Jazz"_s;
}

void TestKeyboard::droppedFolderShowsOnItsSide()
{
    QFETCH(QString, frame);
    QFETCH(QString, dropped);
    QFETCH(QString, list);
    QFETCH(QString, shown);
    QVERIFY(TestTree::make(m_music, {u"Jazz/Blue in Green.mp3"_s}));
    WindowSession session;
    Form1 &window = session.start();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(m_music + u'/' + dropped)});
    // The window's own frame: the options dialog has frames of those names too.
    const auto *side = window.centralWidget()->findChild<QGroupBox *>(frame);
    QVERIFY(side);
    // The events go straight to the window, so the point must be in its coordinates. It is the
    // position that tells the source side from the target side.
    const QPoint at = side->mapTo(&window, side->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    // In a real drag Qt delivers a drop only where the drag was accepted, so the drop below means
    // nothing without this.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    QCOMPARE(session.control<DirListBox>(list)->path(), m_music + u'/' + shown);
    // The file list belongs to the source side and has to follow Dir1; a drop on the target leaves
    // it out of the check.
    if (list == u"Dir1"_s)
        QCOMPARE(session.control<FileListBox>(u"File1"_s)->path(), m_music + u'/' + shown);

    // Text, or a place that is no file, is not taken.
    QMimeData text;
    // The rows above take this same folder when it comes as a URL; as plain text it carries none.
    // The point is unchanged, so only the data can cause the refusal.
    text.setText(u"Rock"_s);
    QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &refused);
    QVERIFY(!refused.isAccepted());
}

void TestKeyboard::lastFoldersShownAtNextStart_data()
{
    QTest::addColumn<bool>("sourceStays");
    QTest::addRow("both still there") << true;
    QTest::addRow("source gone") << false;
}

void TestKeyboard::lastFoldersShownAtNextStart()
{
    QFETCH(bool, sourceStays);
    WindowSession first;
    first.settings().write(SettingKeys::RunNote, u"Non"_s);
    first.start();
    // The folder shown when no last source is stored, kept as the expected fallback for the row
    // whose source is gone.
    const QString started = first.control<DirListBox>(u"Dir1"_s)->path();
    QVERIFY(TestTree::make(m_music, {u"Gone/Track.mp3"_s}));
    const QString source = m_music + (sourceStays ? u"/Jazz"_s : u"/Gone"_s);
    first.chooseFolders(source, m_out);
    first.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    QTest::mouseClick(first.control<QPushButton>(u"Command1"_s), Qt::LeftButton);
    // Read once a list has been made from the two folders; the click returns only when the run is
    // over.
    QCOMPARE(first.settings().read(SettingKeys::LastSource), source);
    QCOMPARE(first.settings().read(SettingKeys::LastTarget), m_out);

    WindowSession next;
    // Carries the two stored folders over to the second session by hand, before it starts and
    // reads them.
    next.settings().write(SettingKeys::LastSource, first.settings().read(SettingKeys::LastSource));
    next.settings().write(SettingKeys::LastTarget, first.settings().read(SettingKeys::LastTarget));
    if (!sourceStays)
        QVERIFY(QDir(source).removeRecursively());
    // Starts only after the source was removed, so in the second row the stored path names a
    // folder that no longer exists.
    next.start();
    QCOMPARE(next.control<DirListBox>(u"Dir1"_s)->path(), sourceStays ? source : started);
    QCOMPARE(next.control<FileListBox>(u"File1"_s)->path(), sourceStays ? source : started);
    // Expected in both rows: a missing source must not cost the target its remembered folder.
    QCOMPARE(next.control<DirListBox>(u"Dir2"_s)->path(), m_out);
}

void TestKeyboard::htmlListOpensInTheBrowser()
{
    WindowSession session;
    session.settings().write(SettingKeys::RunNote, u"Non"_s);
    // Makes the run write mp3.htm, the page that the action opens; like RunNote it must be stored
    // before the start.
    session.settings().write(SettingKeys::HTML, u"Oui"_s);
    session.start();
    session.chooseFolders(m_music, m_out);
    auto *openPage = session.control<QAction>(u"openPageAction"_s);
    // With no page made yet there is nothing to open, so the action stays hidden until the run
    // below.
    QVERIFY(!openPage->isVisible());
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    QTest::mouseClick(session.control<QPushButton>(u"Command1"_s), Qt::LeftButton);
    QVERIFY(openPage->isVisible());
    openPage->trigger();
    // The starter records the request in place of a browser. Comparing the whole list also rules
    // out a second request, or one made by the run itself.
    QCOMPARE(session.starter.shown, QStringList {m_out + u"/mp3.htm"_s});
}

void TestKeyboard::accessibleNamesFollowTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("names"); // Dir1, File1, Dir2, Text4
    // The language is stored as a number in text form: 0 is English, 1 is French.
    QTest::addRow("English") << u"0"_s
                             << QStringList {u"Source folders"_s, u"MP3 files"_s,
                                             u"Target folders"_s, u"List file name"_s};
    QTest::addRow("French") << u"1"_s
                            << QStringList {u"Dossiers source"_s, u"Fichiers MP3"_s,
                                            u"Dossiers de destination"_s,
                                            u"Nom du fichier de la liste"_s};
}

void TestKeyboard::accessibleNamesFollowTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QStringList, names);
    WindowSession session;
    session.settings().write(SettingKeys::Langue, language);
    session.start();
    QStringList shown;
    // The order must be that of the names column, since the two lists are compared entry by entry.
    for (const QString &name : {u"Dir1"_s, u"File1"_s, u"Dir2"_s, u"Text4"_s})
        shown.append(session.control<QWidget>(name)->accessibleName());
    QCOMPARE(shown, names);
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
