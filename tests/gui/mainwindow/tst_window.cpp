// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeViews.h"
#include "support/TestTree.h"
#include "support/WindowSession.h"

#include "gui/controls/DirListBox.h"
#include "gui/controls/DriveListBox.h"
#include "gui/controls/FileListBox.h"
#include "gui/controls/StatusBar.h"
#include "gui/infowindows/Form2.h"
#include "gui/infowindows/Form3.h"
#include "gui/options/frmOptions.h"
#include "listing/ListRun.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

using Stored = QList<QPair<QString, QString>>;
// Makes the stored settings usable as a column type in the data tables below.
Q_DECLARE_METATYPE(Stored)

namespace {

// Counts the paint events a widget receives.
class PaintCounter final : public QObject
{
public:
    // The counter filters the widget's events and does not own the widget. Qt drops the filter by
    // itself when the counter is destroyed at the end of a test.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on. With true the widget would no longer paint itself.
        return false;
    }
};

} // namespace

// The window at work: lists made by its button, the folder lists following
// the drives, the menus, and shut-down.
class TestWindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // QTest calls this before each test function and again before each data row, so a test may
    // delete or change the music tree without affecting the next one.
    void init();

    void listMatchesHeadlessRun_data();
    void listMatchesHeadlessRun();
    void runMessages_data();
    void runMessages();
    void runShowsProgress();
    void editorThatCannotStartIsTold();
    void statusBarGivesItsWholeText();
    void inputDuringRunIsDropped();
    void quitDuringRunEndsAfterIt_data();
    void quitDuringRunEndsAfterIt();
    void discardedDialogIsLoadedAgainForTheTitle();
    void noFolderHeldOpenWhileIdle();
    void removedSourceIsReported_data();
    void removedSourceIsReported();
    void drivesMoveTheirFolderLists();
    void folderChoiceMovesTheFileList();
    void menuWindowsOpenOnce_data();
    void menuWindowsOpenOnce();
    void hideWindow();
    void shutDown_data();
    void shutDown();

private:
    void click(WindowSession &session);
    // A source of many folders, one track each: a run of some 400 entries.
    void makeManyFolders();

    // Assigning a new folder in init() destroys the previous one, which removes its files from
    // disk. Paths built on m_music are therefore valid only within one test or row.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_music;
};

void TestWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestWindow::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_music = m_tmp->filePath(u"music"_s);
    QVERIFY(TestTree::make(m_music, TestTree::musicTree()));
}

// The click is delivered synchronously and the list is made inside it, so this returns only when
// the run and its boxes are over. Answers for the boxes must be queued beforehand.
void TestWindow::click(WindowSession &session)
{
    QTest::mouseClick(session.control<QPushButton>(u"Command1"_s), Qt::LeftButton);
}

void TestWindow::listMatchesHeadlessRun_data()
{
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<QString>("name");
    QTest::addRow("text, files only") << Stored {} << u"mp3.txt"_s;
    QTest::addRow("text, folder names, French")
        << Stored {{u"ListingType"_s, u"1"_s}, {u"Langue"_s, u"1"_s}} << u"mp3.txt"_s;
    QTest::addRow("text, folders and files") << Stored {{u"ListingType"_s, u"2"_s}} << u"mp3.txt"_s;
    QTest::addRow("HTML, links, folders and files")
        << Stored {{u"ListingType"_s, u"2"_s},
                   {u"HTML"_s, u"Oui"_s},
                   {u"TitleHTML"_s, u"My MP3 files"_s},
                   {u"DownAllow"_s, u"Oui"_s},
                   {u"BaseUrl"_s, u"http://your.ip/your.dir/"_s}}
        << u"mp3.htm"_s;
    QTest::addRow("HTML, French, files only")
        << Stored {{u"HTML"_s, u"Oui"_s}, {u"Langue"_s, u"1"_s}} << u"mp3.htm"_s;
}

// Makes the same list up to three ways, by the window, by runList() on plain views and by the
// command-line program where it was built, and compares the bytes. The options come from the
// window's state, so the settings of a row need to be written only once.
void TestWindow::listMatchesHeadlessRun()
{
    QFETCH(Stored, stored);
    QFETCH(QString, name);
    WindowSession session;
    // Undated, so that two runs can give the same bytes.
    session.settings().write(SettingKeys::ShowTime, u"Non"_s);
    for (const auto &[key, value] : std::as_const(stored))
        session.settings().write(SettingKeys::named(key).value(), value);
    Form1 &window = session.start();
    const QString out = session.folder(u"window"_s);
    session.chooseFolders(m_music, out);
    QCOMPARE(session.control<QLineEdit>(u"Text4"_s)->text(), name);

    // A copy taken before the click, so the second run starts from the same options and cannot
    // change the window's own state.
    MainFormState headlessState = window.state();
    FakeViews headless(m_music);
    headless.destination = session.folder(u"headless"_s);
    headless.name = name;
    // Name and title are given to the views as the window has them. The folder differs, so the two
    // lists do not overwrite each other.
    headless.title = window.pageTitle();

    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    click(session);
    runList(headlessState, headless);

    const QByteArray made = TestTree::read(out + u'/' + name);
    // Checked first, because two lists that were both never written could otherwise compare as
    // equal.
    QVERIFY(!made.isEmpty());
    // The comparison works in both directions: an HTML list must begin this way, and a text list
    // must not.
    QCOMPARE(made.startsWith("<html><head><meta charset=\"utf-8\"><title>"), name == u"mp3.htm"_s);
    QCOMPARE(made, TestTree::read(headless.destination + u'/' + name));
#ifdef QUILLORN_LIST_BINARY
    // The headless program, told the same options, writes the same bytes.
    const MainFormState &state = window.state();
    // Written to a folder of its own, but under the same name as the window's list.
    const QString cliList = session.folder(u"cli"_s) + u'/' + name;
    QStringList arguments {u"-q"_s,
                           u"--no-time"_s,
                           u"-t"_s,
                           QString::number(state.LISTINGtype),
                           state.HTMLsupply ? u"--html"_s : u"--text"_s,
                           u"--lang"_s,
                           state.french() ? u"fr"_s : u"en"_s};
    if (state.HTMLsupply)
        arguments << u"--title"_s << headless.title;
    if (state.DownAllow)
        arguments << u"--links"_s << state.BaseUrl;
    else
        arguments << u"--no-links"_s;
    arguments << m_music << cliList;
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Gives the program an empty configuration folder of its own, so that settings stored for the
    // user running the tests cannot alter its output.
    environment.insert(u"XDG_CONFIG_HOME"_s, session.folder(u"cli-config"_s));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(QUILLORN_LIST_BINARY), arguments);
    QVERIFY(cli.waitForFinished());
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(TestTree::read(cliList), made);
#endif

    // The run leaves the window as it found it, but for its message.
    QCOMPARE(session.boxes.boxes().size(), 1);
    QCOMPARE(session.boxes.boxes().at(0).icon, MessageBoxes::Icon::Information);
    QVERIFY(session.control<QLineEdit>(u"Text4"_s)->isEnabled());
    QVERIFY(session.control<QPushButton>(u"Command1"_s)->isEnabled());
    QCOMPARE(session.control<StatusBar>(u"StatusBar1"_s)->text(), u"Quillorn Build v1.50.1012"_s);
    QCOMPARE(session.control<DirListBox>(u"Dir1"_s)->path(), m_music);
    QCOMPARE(session.control<FileListBox>(u"File1"_s)->path(), m_music);
    // The list is handed to the editor once, because RunNote is on by default. runMessages()
    // switches it off and expects nothing to be opened.
    QCOMPARE(session.starter.opened, QStringList {out + u'/' + name});
}

// The answers are queued before the click. The boxes column gives what must appear, in order: "!"
// for a warning, "?" for a question, "i" for information. `replaced` tells whether a new list must
// stand in the file afterwards.
void TestWindow::runMessages_data()
{
    QTest::addColumn<bool>("emptySource");
    QTest::addColumn<QByteArray>("oldList");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("replaced");
    QTest::addRow("no mp3 found") << true << QByteArray() << QStringList {u"ok"_s}
                                  << QStringList {u"! No mp3 found"_s} << false;
    QTest::addRow("old list kept") << false << QByteArray("old") << QStringList {u"no"_s}
                                   << QStringList {u"? overwrite"_s} << false;
    QTest::addRow("old list replaced")
        << false << QByteArray("old") << QStringList {u"yes"_s, u"ok"_s}
        << QStringList {u"? overwrite"_s, u"i Done !"_s} << true;
    QTest::addRow("new list") << false << QByteArray() << QStringList {u"ok"_s}
                              << QStringList {u"i Done !"_s} << true;
}

void TestWindow::runMessages()
{
    QFETCH(bool, emptySource);
    QFETCH(QByteArray, oldList);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, boxes);
    QFETCH(bool, replaced);
    WindowSession session;
    session.settings().write(SettingKeys::RunNote, u"Non"_s);
    session.start();
    const QString out = session.folder(u"out"_s);
    const QString list = out + u"/mp3.txt"_s;
    // An empty oldList means that no file is there at all, so no question about replacing it may
    // come up.
    if (!oldList.isEmpty())
        QVERIFY(TestTree::write(list, oldList));
    // The Rock folder has no mp3 file of its own, which leaves a run of type 0, files only, with
    // nothing to list.
    session.chooseFolders(emptySource ? m_music + u"/Rock"_s : m_music, out);
    for (const QString &answer : std::as_const(answers)) {
        // Anything other than "yes" or "no" is taken as Ok.
        session.boxes.setNextAnswer(answer == u"yes"_s      ? ModalMessageBoxes::Answer::Yes
                                        : answer == u"no"_s ? ModalMessageBoxes::Answer::No
                                                            : ModalMessageBoxes::Answer::Ok);
    }
    click(session);

    QStringList shown;
    for (const ModalMessageBoxes::Box &box : session.boxes.boxes()) {
        // The question is looked at before the icon. Its wording is shortened to "overwrite"
        // below, so this test does not depend on the path in the text, while the texts of the
        // other boxes are compared in full.
        const QString mark = box.question                 ? u"?"_s
            : box.icon == MessageBoxes::Icon::Information ? u"i"_s
                                                          : u"!"_s;
        shown.append(mark + u' ' + (box.question ? u"overwrite"_s : box.text));
    }
    QCOMPARE(shown, boxes);
    // An answer left over would mean that an expected box never came up. A box too many shows in
    // the list compared above.
    QCOMPARE(session.boxes.pendingAnswers(), 0);
    if (replaced)
        QVERIFY(TestTree::read(list).startsWith("List created the "));
    else
        QCOMPARE(TestTree::read(list), oldList);
    // Tells a missing file from an empty one. In the "no mp3 found" row oldList is empty and
    // `replaced` is false, so no file may have been created.
    QCOMPARE(QFile::exists(list), !oldList.isEmpty() || replaced);
    QVERIFY(session.control<QLineEdit>(u"Text4"_s)->isEnabled());
    QVERIFY(session.control<QPushButton>(u"Command1"_s)->isEnabled());
    QVERIFY(session.starter.opened.isEmpty());
}

void TestWindow::editorThatCannotStartIsTold()
{
    WindowSession session;
    // The starter still records what it was asked to open but reports that it failed.
    session.starter.starts = false;
    session.start();
    const QString out = session.folder(u"out"_s);
    session.chooseFolders(m_music, out);
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    // The second answer is for the box about the failed start, which follows the usual report of
    // the run. That is why the text is read from box 1 below.
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    click(session);
    QCOMPARE(session.starter.opened, QStringList {out + u"/mp3.txt"_s});
    QCOMPARE(session.boxes.boxes().size(), 2);
    const ModalMessageBoxes::Box told = session.boxes.boxes().at(1);
    QCOMPARE(told.icon, MessageBoxes::Icon::Exclamation);
    QCOMPARE(told.text, u"No program could open the list:\n"_s + out + u"/mp3.txt"_s);
}

void TestWindow::statusBarGivesItsWholeText()
{
    WindowSession session;
    Form1 &window = session.start();
    auto *bar = session.control<StatusBar>(u"StatusBar1"_s);
    // The 300 filling characters make the text too long for the bar, and the end that gives the
    // reason would be cut off.
    const QString longText = u"The list could not be written: "_s + QString(300, u'x')
        + u"/mp3.htm it names a folder, which is never replaced"_s;
    window.setStatusText(longText);
    QVERIFY(bar->isElided());
    // A click opens the whole text in a box where it can be selected.
    QTest::mouseClick(bar, Qt::LeftButton);
    auto *details = window.findChild<QMessageBox *>(u"statusDetails"_s);
    QVERIFY(details);
    QCOMPARE(details->text(), longText);
    QVERIFY(details->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The box does not block the main window, so the program can still be used while the text is
    // open.
    QVERIFY(!details->isModal());
    details->close();
    // Closing must also delete the box, or one would pile up under the window with each click. The
    // deletion may be deferred, so the check is repeated.
    QTRY_VERIFY(!window.findChild<QMessageBox *>(u"statusDetails"_s));
}

// Both places marked %1 are filled by the one arg() call, with three digits padded by zeros: i = 7
// gives "Many/007/Song 007.mp3". The last folder is 199, which quitDuringRunEndsAfterIt() looks
// for in the finished list.
void TestWindow::makeManyFolders()
{
    // Each folder's track has its own name: a status bar looked at in step
    // with the folders would otherwise show the same track name each time.
    for (int i = 0; i < 200; ++i)
        QVERIFY(TestTree::make(m_music, {u"Many/%1/Song %1.mp3"_s.arg(i, 3, 10, QChar(u'0'))}));
}

// Samples the status bar from a timer during a run and checks three things: the texts change, the
// bar is really repainted, and the button and the name box stay disabled until the program's name
// returns.
void TestWindow::runShowsProgress()
{
    makeManyFolders();
    WindowSession session;
    session.settings().write(SettingKeys::ListingType, u"2"_s);
    session.settings().write(SettingKeys::RunNote, u"Non"_s);
    Form1 &window = session.start();
    session.chooseFolders(m_music, session.folder(u"out"_s));
    auto *status = session.control<StatusBar>(u"StatusBar1"_s);
    auto *button = session.control<QPushButton>(u"Command1"_s);
    auto *name = session.control<QLineEdit>(u"Text4"_s);
    PaintCounter counter(status);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The first painting belongs to showing the window. It is waited for here, and the counter is
    // set back to 0 just before the run, so that only the run's own paints count.
    QTRY_VERIFY(counter.paints > 0);

    // Slowed to a second or more, and looked at from a timer, which only
    // fires when the run lets the event loop run.
    window.setStatusHook([](const QString &) { QThread::usleep(2500); });
    QStringList seen;
    int paintsWhileRunning = 0;
    bool controlsOffWhileRunning = true;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] {
        // Ticks outside the run are ignored, since the idle text and the enabled controls would
        // spoil the samples.
        if (!window.isRunning())
            return;
        seen.append(status->text());
        // The program's name comes back, and the controls with it, at the
        // run's last steps, while its report is shown.
        if (status->text() == u"Quillorn Build v1.50.1012"_s)
            return;
        // Copied at each sample and not read after the run, so paints that come once the idle text
        // is back are left out.
        paintsWhileRunning = counter.paints;
        // Once a sample has found a control enabled, the value stays false whatever later samples
        // see.
        controlsOffWhileRunning
            = controlsOffWhileRunning && !button->isEnabled() && !name->isEnabled();
    });
    sampler.start(20);
    counter.paints = 0;
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    click(session);
    sampler.stop();

    // Once the name is back, no entry follows it.
    const QString idle = u"Quillorn Build v1.50.1012"_s;
    const qsizetype back = seen.indexOf(idle);
    const QStringList fromIdle = back < 0 ? QStringList() : seen.mid(back);
    // Everything from the first idle text onwards must be idle too. Samples of A, B, idle, idle
    // leave two entries, compared with a list of two idle texts. If the idle text was never
    // sampled, both lists are empty and the check passes.
    QCOMPARE(fromIdle, QStringList(fromIdle.size(), idle));
    // Only now may repeated texts be dropped, because the check above needs the samples in full
    // and in order.
    seen.removeDuplicates();
    seen.removeAll(idle);
    // Three different texts are the least that shows the bar moving on. With fewer, the message
    // lists what was seen.
    QVERIFY2(seen.size() >= 3, qPrintable(seen.join(u", "_s)));
    QVERIFY(paintsWhileRunning > 0);
    QVERIFY(controlsOffWhileRunning);
    QCOMPARE(status->text(), u"Quillorn Build v1.50.1012"_s);
    QVERIFY(button->isEnabled() && name->isEnabled());
}

// Posts clicks, keys and folder choices into the middle of a run and checks that none of them has
// an effect, either during the run or once it is over. The finished list must equal one made
// without any input.
void TestWindow::inputDuringRunIsDropped()
{
    makeManyFolders();
    WindowSession session;
    session.settings().write(SettingKeys::ListingType, u"2"_s);
    session.settings().write(SettingKeys::RunNote, u"Non"_s);
    // Without the creation time, the list can be compared byte for byte with the headless one at
    // the end.
    session.settings().write(SettingKeys::ShowTime, u"Non"_s);
    Form1 &window = session.start();
    const QString out = session.folder(u"out"_s);
    session.chooseFolders(m_music, out);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *button = session.control<QPushButton>(u"Command1"_s);
    auto *name = session.control<QLineEdit>(u"Text4"_s);
    auto *dir1 = session.control<DirListBox>(u"Dir1"_s);
    auto *dir2 = session.control<DirListBox>(u"Dir2"_s);
    // The options dialog, open during the run: what it applies would change
    // what the run reads.
    session.control<QAction>(u"mnuOptions"_s)->trigger();
    auto *options = window.findChild<frmOptions *>();
    QVERIFY(options && options->isVisible());
    auto *french = options->findChild<QAbstractButton *>(u"Language_1"_s);
    auto *apply = options->findChild<QPushButton *>(u"cmdOK"_s);
    // French must not be chosen yet, or the click posted later could not be seen to have been
    // ignored.
    QVERIFY(french && apply && !french->isChecked());

    // In the middle of the run, input as the window system queues it: clicks
    // and a double click on the list button, keys for it and for the name
    // box, a folder opened in each folder list, the File menu's access key,
    // the options dialog's French button and its OK.
    const auto post = [](QWidget *to, QEvent::Type type, const QPoint &at) {
        // Posted rather than sent: the event waits in the queue until the run lets the event loop
        // work, as real input would. Qt takes ownership of the event and deletes it.
        QCoreApplication::postEvent(to,
                                    new QMouseEvent(type, at, to->mapToGlobal(at), Qt::LeftButton,
                                                    Qt::LeftButton, Qt::NoModifier));
    };
    const auto key = [](QWidget *to, int code, const QString &text,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, code, modifiers, text));
        QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, code, modifiers, text));
    };
    int texts = 0;
    window.setStatusHook([&](const QString &) {
        QThread::usleep(1000);
        // Acts on the 50th text only. The count goes on afterwards, so the events are posted a
        // single time and well inside the run.
        if (++texts != 50)
            return;
        const QPoint middle = button->rect().center();
        for (int i = 0; i < 3; ++i) {
            post(button, QEvent::MouseButtonPress, middle);
            post(button, QEvent::MouseButtonRelease, middle);
        }
        post(button, QEvent::MouseButtonDblClick, middle);
        key(button, Qt::Key_Space, u" "_s);
        key(name, Qt::Key_X, u"x"_s);
        // A sub-folder in the source list, the parent in the destination list.
        for (DirListBox *dir : {dir1, dir2}) {
            // The source list takes the row below the current one, the destination list the row
            // above it, so each would move to a different folder if the double click were
            // accepted.
            const int step = dir == dir1 ? 1 : -1;
            const QModelIndex other = dir->model()->index(dir->currentIndex().row() + step, 0);
            post(dir->viewport(), QEvent::MouseButtonDblClick, dir->visualRect(other).center());
            key(dir, dir == dir1 ? Qt::Key_Down : Qt::Key_Up, QString());
            key(dir, Qt::Key_Return, u"\r"_s);
        }
        key(&window, Qt::Key_F, u"f"_s, Qt::AltModifier);
        // The casts give the list one common pointer type, since the two buttons are held as
        // different classes.
        for (QWidget *to : {static_cast<QWidget *>(french), static_cast<QWidget *>(apply)}) {
            post(to, QEvent::MouseButtonPress, to->rect().center());
            post(to, QEvent::MouseButtonRelease, to->rect().center());
        }
    });
    // A second run would ask before replacing the list, and report again.
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Yes);
    // These spare answers let an unwanted second run finish, so that it shows up as extra boxes in
    // the count below. In a good run they stay unused.
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    click(session);
    // Proves that the run was long enough for the input to be posted. Otherwise the checks below
    // would pass without having tested anything.
    QVERIFY(texts >= 50);
    // Gives input that was only held back, and not dropped, the time to take effect after the run.
    QTest::qWait(200);
    QCoreApplication::processEvents();

    QCOMPARE(session.boxes.boxes().size(), 1);
    QCOMPARE(name->text(), u"mp3.txt"_s);
    QCOMPARE(dir1->path(), m_music);
    QCOMPARE(dir2->path(), out);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    QVERIFY(options->isVisible() && !french->isChecked());
    QCOMPARE(window.state().QUOlangue, qint16(0));
    QCOMPARE(session.control<QPushButton>(u"Command1"_s)->text(), u"Make the list !"_s);
    // The list is the one a run without any input writes.
    MainFormState state = window.state();
    FakeViews headless(m_music);
    headless.destination = session.folder(u"headless"_s);
    runList(state, headless);
    QCOMPARE(TestTree::read(out + u"/mp3.txt"_s),
             TestTree::read(headless.destination + u"/mp3.txt"_s));
}

void TestWindow::quitDuringRunEndsAfterIt_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("close box") << u"close"_s;
    QTest::addRow("quit") << u"mnuQuit"_s;
}

// Asks the program to end from inside a run. The request is remembered and not carried out at
// once: the list is written to its end, then the window closes without a report or an editor.
void TestWindow::quitDuringRunEndsAfterIt()
{
    QFETCH(QString, how);
    makeManyFolders();
    WindowSession session;
    session.settings().write(SettingKeys::ListingType, u"2"_s);
    session.settings().write(SettingKeys::RunNote, u"Oui"_s);
    Form1 &window = session.start();
    const QString out = session.folder(u"out"_s);
    session.chooseFolders(m_music, out);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bool visibleAfterQuit = false;
    int texts = 0;
    window.setStatusHook([&](const QString &) {
        // Compared for equality, so the request is made once although the hook goes on being
        // called.
        if (++texts == 20) {
            if (how == u"close"_s)
                window.close();
            else
                session.control<QAction>(u"mnuQuit"_s)->trigger();
            // Read directly after the request: the window must still be there, which shows that
            // the closing was put off until the run had finished.
            visibleAfterQuit = window.isVisible();
        }
    });
    // No answer is queued, because a run that ends with the program must not open a box.
    click(session);

    // The run went on to its end: the whole list, then the program ended;
    // nobody is kept waiting for the report or the editor.
    QVERIFY(visibleAfterQuit);
    QVERIFY(!window.isVisible());
    QVERIFY(TestTree::read(out + u"/mp3.txt"_s).contains("Download Quillorn Build v1.50.1012"));
    // The number of the last folder made by makeManyFolders(), which shows that the run did not
    // stop at the 20th text.
    QVERIFY(TestTree::read(out + u"/mp3.txt"_s).contains("199"));
    QVERIFY(session.boxes.boxes().isEmpty());
    // Nothing is opened although RunNote is stored as on.
    QVERIFY(session.starter.opened.isEmpty());
}

void TestWindow::discardedDialogIsLoadedAgainForTheTitle()
{
    WindowSession session;
    session.settings().write(SettingKeys::HTML, u"Oui"_s);
    session.settings().write(SettingKeys::TitleHTML, u"Fresh"_s);
    session.settings().write(SettingKeys::ShowTime, u"Non"_s);
    session.settings().write(SettingKeys::RunNote, u"Non"_s);
    Form1 &window = session.start();
    const QString out = session.folder(u"out"_s);
    session.chooseFolders(m_music, out);

    // The guarded pointer turns null when the dialog is deleted, which is how the test sees that
    // closing discarded it and did not just hide it.
    QPointer<frmOptions> first = window.findChild<frmOptions *>();
    QVERIFY(first);
    first->close(); // discarded, as Cancel or the close box does
    QTRY_VERIFY(!first);
    auto *name = session.control<QLineEdit>(u"Text4"_s);
    // A name the program would not choose itself, so a reset to mp3.htm by the reloaded dialog
    // would be noticed.
    name->setText(u"typed.htm"_s);

    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    click(session);
    // The run read the title from a dialog loaded anew, hidden; that load
    // applied the options, but left the name as typed.
    auto *again = window.findChild<frmOptions *>();
    QVERIFY(again);
    QVERIFY(!again->isVisible());
    QVERIFY(TestTree::read(out + u"/typed.htm"_s)
                .startsWith("<html><head><meta charset=\"utf-8\"><title>Fresh</title>"));
    QCOMPARE(name->text(), u"typed.htm"_s);
    QCOMPARE(session.settings().read(SettingKeys::TitleHTML), u"Fresh"_s);

    // Only Apply, OK and a language click reset it.
    again->findChild<QPushButton *>(u"cmdOK"_s)->click();
    // Pressing OK applies the options in full and puts the mode's default name back in place of
    // the typed one. It does not make a list, as the next check shows.
    QCOMPARE(name->text(), u"mp3.htm"_s);
    QVERIFY(!QFile::exists(out + u"/mp3.htm"_s));
}

namespace {

// The folders this process holds open, as the system lists them.
QStringList openFolders()
{
    QStringList folders;
    // On Linux this folder has one symbolic link for each descriptor the process holds open,
    // pointing to the file or folder behind it.
    const QDir fds(u"/proc/self/fd"_s);
    for (const QString &fd :
         fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::AllEntries)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (QFileInfo(target).isDir())
            folders.append(target);
    }
    return folders;
}

} // namespace

// A folder kept open would prevent its volume from being unmounted, so none may be held between
// the user's actions. The check is repeated after each way in which the lists get their folder.
void TestWindow::noFolderHeldOpenWhileIdle()
{
    WindowSession session;
    session.settings().write(SettingKeys::ListingType, u"2"_s);
    session.settings().write(SettingKeys::RunNote, u"Non"_s);
    session.start();
    const QString out = session.folder(u"out"_s);
    // The session keeps its folders apart from m_tmp, so both roots are needed to recognise this
    // test's folders. Other folders the process holds open are left out.
    const QString sessionRoot = QFileInfo(out).path();
    const auto heldHere = [&] {
        QStringList held;
        for (const QString &folder : openFolders()) {
            if (folder.startsWith(m_tmp->path()) || folder.startsWith(sessionRoot))
                held.append(folder);
        }
        return held;
    };
    // Shown by the user, by the drives, by a run, by a run that stopped.
    session.chooseFolders(m_music + u"/Jazz"_s, out);
    QCOMPARE(heldHere(), QStringList());
    session.control<DirListBox>(u"Dir1"_s)->setPath(m_music);
    QCOMPARE(heldHere(), QStringList());
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    click(session);
    QCOMPARE(session.boxes.boxes().size(), 1);
    QCOMPARE(heldHere(), QStringList());
    // A run that fails: a folder holds the list's name.
    QVERIFY(QFile::remove(out + u"/mp3.txt"_s));
    // A folder that is not empty stands where the list should go. The run must refuse to replace
    // it and must release its folders on this path too.
    QVERIFY(QDir().mkpath(out + u"/mp3.txt/inside"_s));
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Yes);
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    click(session);
    QCOMPARE(session.boxes.boxes().constLast().icon, MessageBoxes::Icon::Exclamation);
    QCOMPARE(heldHere(), QStringList());
}

void TestWindow::removedSourceIsReported_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("regeneration");
    QTest::addColumn<bool>("targetToo");
    QTest::addRow("files only") << u"0"_s << false << false;
    QTest::addRow("folders and files") << u"2"_s << false << false;
    QTest::addRow("regular update") << u"2"_s << true << false;
    // As at start-up, both lists showing the current folder.
    QTest::addRow("the destination too") << u"2"_s << false << true;
}

// Deletes the source folder after it was chosen and then runs. The failure has to be reported
// without touching an old list. A regular update reports in the status bar, because a box would
// wait for a user who may be away.
void TestWindow::removedSourceIsReported()
{
    QFETCH(QString, type);
    QFETCH(bool, regeneration);
    QFETCH(bool, targetToo);
    WindowSession session;
    session.settings().write(SettingKeys::ListingType, type);
    session.settings().write(SettingKeys::RunNote, u"Non"_s);
    session.settings().write(SettingKeys::AutoUpdate, regeneration ? u"Oui"_s : u"Non"_s);
    session.start();
    const QString gone = m_music + u"/Jazz"_s;
    // With targetToo the list goes into the very folder that is about to disappear. Otherwise it
    // goes to a folder that stays, where the old list must survive.
    const QString out = targetToo ? gone + u"/Live"_s : session.folder(u"out"_s);
    session.chooseFolders(gone + u"/Live"_s, out);
    // Makes sure the source really had a track before it is removed, so the report cannot come
    // from a folder that was missing all along.
    QVERIFY(QFile::exists(m_music + u"/Jazz/Live/Night.mp3"_s));
    QVERIFY(TestTree::write(out + u"/mp3.txt"_s, "old"));
    QVERIFY(QDir(gone).removeRecursively());

    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Yes);
    click(session);

    // Reported with its path and the system's reason; nothing written.
    const QString expected = u"The source folder could not be read; nothing was written:\n"_s + gone
        + u"/Live\nNo such file or directory"_s;
    const QString status = session.control<StatusBar>(u"StatusBar1"_s)->text();
    if (regeneration) {
        QVERIFY(session.boxes.boxes().isEmpty());
        // The status bar has a single line, so the two line breaks of the box text become spaces.
        // The copy is needed because replace() changes the string it is called on.
        QCOMPARE(status, QString(expected).replace(u'\n', u' '));
    } else {
        QCOMPARE(session.boxes.boxes().size(), 1);
        QCOMPARE(session.boxes.boxes().at(0).icon, MessageBoxes::Icon::Exclamation);
        QCOMPARE(session.boxes.boxes().at(0).text, expected);
        QCOMPARE(status, u"Quillorn Build v1.50.1012"_s);
    }
    if (targetToo)
        QVERIFY(!QFileInfo::exists(gone));
    else
        QCOMPARE(TestTree::read(out + u"/mp3.txt"_s), QByteArray("old"));
    // The lists moved to the nearest folder still there.
    QCOMPARE(session.control<DirListBox>(u"Dir1"_s)->path(), m_music);
    // The destination stays where it was chosen, gone or not: a timed run
    // writes nowhere else, and keeps saying why it cannot write there.
    QCOMPARE(session.control<DirListBox>(u"Dir2"_s)->path(), out);
    QCOMPARE(session.control<FileListBox>(u"File1"_s)->path(), m_music);
    QCOMPARE(session.control<FileListBox>(u"File1"_s)->listCount(), 2);
    QVERIFY(session.control<QPushButton>(u"Command1"_s)->isEnabled());
}

// Runs the same steps for the source side and the destination side, as each drive list must move
// only the folder list that belongs to it.
void TestWindow::drivesMoveTheirFolderLists()
{
    WindowSession session;
    session.start();
    const QVector<Volume> volumes {
        {u"/"_s, u"/"_s}, {m_music, m_music}, {u"/no/such/volume"_s, u"gone"_s}};
    for (const QString &side : {u"1"_s, u"2"_s}) {
        auto *drive = session.control<DriveListBox>(u"Drive"_s + side);
        auto *dir = session.control<DirListBox>(u"Dir"_s + side);
        // Replaces the volumes of the machine with fixed ones, so the test does not depend on what
        // is mounted where it runs.
        drive->setVolumes(volumes);
        QVERIFY(drive->setDrive(m_music));
        QCOMPARE(dir->path(), m_music);
        // A volume that cannot be opened: the drive list shows it, the folder
        // list keeps its folder, and nobody is told.
        QVERIFY(drive->setDrive(u"/no/such/volume"_s));
        QCOMPARE(drive->drive(), u"/no/such/volume"_s);
        QCOMPARE(dir->path(), m_music);
    }
    // The file list belongs to the source side and ends up with Dir1, which kept the music folder
    // when the last volume could not be opened.
    QCOMPARE(session.control<FileListBox>(u"File1"_s)->path(), m_music);
    QVERIFY(session.boxes.boxes().isEmpty());
}

void TestWindow::folderChoiceMovesTheFileList()
{
    WindowSession session;
    session.start();
    auto *files = session.control<FileListBox>(u"File1"_s);
    // The slash at the end is dropped on the way, so the file list reports the path without it.
    session.control<DirListBox>(u"Dir1"_s)->setPath(m_music + u"/Jazz/"_s);
    QCOMPARE(files->path(), m_music + u"/Jazz"_s);
    QCOMPARE(files->listCount(), 1);
    session.control<DirListBox>(u"Dir2"_s)->setPath(m_music);
    // Moving the destination list must leave the files of the source side alone.
    QCOMPARE(files->path(), m_music + u"/Jazz"_s);
}

void TestWindow::menuWindowsOpenOnce_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("windowClass");
    QTest::addRow("options") << u"mnuOptions"_s << u"frmOptions"_s;
    QTest::addRow("about") << u"mnuAbout"_s << u"Form2"_s;
    QTest::addRow("credits") << u"mnuTavo"_s << u"Form3"_s;
}

// Triggers a menu entry twice and expects one window, then closes that window and expects the
// entry to load a new one. Classes are compared by name, which lets the three kinds of window
// share this test.
void TestWindow::menuWindowsOpenOnce()
{
    QFETCH(QString, item);
    QFETCH(QString, windowClass);
    WindowSession session;
    Form1 &window = session.start();
    const auto opened = [&] {
        QList<QWidget *> found;
        for (QWidget *child : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // Only direct children that are windows of their own are counted, so a control inside
            // the main window cannot be taken for one.
            if (child->isWindow() && child->inherits(windowClass.toLatin1().constData()))
                found.append(child);
        }
        return found;
    };
    auto *action = session.control<QAction>(item);
    action->trigger();
    action->trigger();
    QCOMPARE(opened().size(), 1);
    QPointer<QWidget> shown = opened().constFirst();
    QVERIFY(shown->isVisible());
    QVERIFY(window.isEnabled()); // modeless

    shown->close(); // discarded
    // The guarded pointer becoming null shows that the window was deleted and that the next
    // trigger has to build another.
    QTRY_VERIFY(!shown);
    action->trigger();
    QCOMPARE(opened().size(), 1);
    QVERIFY(opened().constFirst()->isVisible());
}

void TestWindow::hideWindow()
{
    WindowSession session;
    Form1 &window = session.start();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *hide = session.control<QAction>(u"mnuHide"_s);
    QVERIFY(hide->isVisible());
    // Hiding is allowed here because the session has a notification area by default. The entry
    // then withdraws itself, since it has nothing left to do.
    hide->trigger();
    QVERIFY(!window.isVisible());
    QVERIFY(!hide->isVisible());
}

void TestWindow::shutDown_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("close box") << u"close"_s;
    QTest::addRow("quit") << u"mnuQuit"_s;
    QTest::addRow("quit while hidden") << u"hidden mnuQuit"_s;
}

// Opens the other windows first and then ends the program in one of three ways. The windows must
// be unloaded in a fixed order before the main window is gone, and the store must not be written
// on the way out.
void TestWindow::shutDown()
{
    QFETCH(QString, how);
    WindowSession session;
    Form1 &window = session.start();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    session.control<QAction>(u"mnuTavo"_s)->trigger();
    session.control<QAction>(u"mnuAbout"_s)->trigger();
    QStringList unloaded;
    for (QWidget *other : {static_cast<QWidget *>(window.findChild<Form3 *>()),
                           static_cast<QWidget *>(window.findChild<Form2 *>()),
                           static_cast<QWidget *>(window.findChild<frmOptions *>())}) {
        QVERIFY(other);
        // The class name is taken now, because destroyed() is emitted from the QObject destructor,
        // when the object no longer knows its derived class.
        const QString name = QString::fromLatin1(other->metaObject()->className());
        connect(other, &QObject::destroyed, this, [&unloaded, name] { unloaded.append(name); });
    }
    // Read after the windows were opened, so the comparison at the end covers the shut-down alone.
    const QByteArray storeBefore = TestTree::read(session.settingsFile());

    // "hidden mnuQuit" matches both this test and the next one, so the window is hidden first and
    // then closed through the menu entry.
    if (how.startsWith(u"hidden"_s))
        session.control<QAction>(u"mnuHide"_s)->trigger();
    if (how.endsWith(u"mnuQuit"_s))
        session.control<QAction>(u"mnuQuit"_s)->trigger();
    else
        window.close();

    // No event loop runs between the closing and this check, so the windows must be deleted
    // directly and not later. The order is compared as well: credits, About, options.
    QCOMPARE(unloaded, (QStringList {u"Form3"_s, u"Form2"_s, u"frmOptions"_s}));
    QVERIFY(!window.isVisible());
    QCOMPARE(TestTree::read(session.settingsFile()), storeBefore);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
