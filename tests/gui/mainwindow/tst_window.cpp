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

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

using Stored = QList<QPair<QString, QString>>;
Q_DECLARE_METATYPE(Stored)

namespace {

// Counts the paint events a widget receives.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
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
    void init();

    void listMatchesHeadlessRun_data();
    void listMatchesHeadlessRun();
    void runMessages_data();
    void runMessages();
    void progressDoesNotRepaintDuringRun();
    void discardedDialogIsLoadedAgainForTheTitle();
    void drivesMoveTheirFolderLists();
    void folderChoiceMovesTheFileList();
    void menuWindowsOpenOnce_data();
    void menuWindowsOpenOnce();
    void hideWindow();
    void shutDown_data();
    void shutDown();

private:
    void click(WindowSession &session);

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

    MainFormState headlessState = window.state();
    FakeViews headless(m_music);
    headless.destination = session.folder(u"headless"_s);
    headless.name = name;
    headless.title = window.pageTitle();

    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    click(session);
    runList(headlessState, headless);

    const QByteArray made = TestTree::read(out + u'/' + name);
    QVERIFY(!made.isEmpty());
    QCOMPARE(made.startsWith("<html><head><title>"), name == u"mp3.htm"_s);
    QCOMPARE(made, TestTree::read(headless.destination + u'/' + name));
#ifdef QUILLORN_LIST_BINARY
    // The headless program, told the same options, writes the same bytes.
    const MainFormState &state = window.state();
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
    QCOMPARE(session.starter.opened, QStringList {out + u'/' + name});
}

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
    if (!oldList.isEmpty())
        QVERIFY(TestTree::write(list, oldList));
    session.chooseFolders(emptySource ? m_music + u"/Rock"_s : m_music, out);
    for (const QString &answer : std::as_const(answers)) {
        session.boxes.setNextAnswer(answer == u"yes"_s      ? ModalMessageBoxes::Answer::Yes
                                        : answer == u"no"_s ? ModalMessageBoxes::Answer::No
                                                            : ModalMessageBoxes::Answer::Ok);
    }
    click(session);

    QStringList shown;
    for (const ModalMessageBoxes::Box &box : session.boxes.boxes()) {
        const QString mark = box.question                 ? u"?"_s
            : box.icon == MessageBoxes::Icon::Information ? u"i"_s
                                                          : u"!"_s;
        shown.append(mark + u' ' + (box.question ? u"overwrite"_s : box.text));
    }
    QCOMPARE(shown, boxes);
    QCOMPARE(session.boxes.pendingAnswers(), 0);
    if (replaced)
        QVERIFY(TestTree::read(list).startsWith("List created the "));
    else
        QCOMPARE(TestTree::read(list), oldList);
    QCOMPARE(QFile::exists(list), !oldList.isEmpty() || replaced);
    QVERIFY(session.control<QLineEdit>(u"Text4"_s)->isEnabled());
    QVERIFY(session.control<QPushButton>(u"Command1"_s)->isEnabled());
    QVERIFY(session.starter.opened.isEmpty());
}

void TestWindow::progressDoesNotRepaintDuringRun()
{
    QVERIFY(TestTree::make(m_music, {u"Many/"_s}));
    for (int i = 0; i < 200; ++i)
        QVERIFY(TestTree::make(m_music, {u"Many/%1/Song.mp3"_s.arg(i)}));
    WindowSession session;
    session.settings().write(SettingKeys::ListingType, u"2"_s);
    session.settings().write(SettingKeys::RunNote, u"Non"_s);
    Form1 &window = session.start();
    session.chooseFolders(m_music, session.folder(u"out"_s));
    auto *status = session.control<StatusBar>(u"StatusBar1"_s);
    PaintCounter counter(status);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(counter.paints > 0);

    counter.paints = 0;
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    click(session);
    // Some 400 progress texts went by; none was painted while the run worked.
    QCOMPARE(counter.paints, 0);
    QTRY_VERIFY(counter.paints > 0);
    QCOMPARE(status->text(), u"Quillorn Build v1.50.1012"_s);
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

    QPointer<frmOptions> first = window.findChild<frmOptions *>();
    QVERIFY(first);
    first->close(); // discarded, as Cancel or the close box does
    QTRY_VERIFY(!first);
    auto *name = session.control<QLineEdit>(u"Text4"_s);
    name->setText(u"typed.htm"_s);

    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    click(session);
    // The run read the title from a dialog loaded anew, hidden; that load
    // applied the options, and so reset the name after the path was built.
    auto *again = window.findChild<frmOptions *>();
    QVERIFY(again);
    QVERIFY(!again->isVisible());
    QVERIFY(TestTree::read(out + u"/typed.htm"_s).startsWith("<html><head><title>Fresh</title>"));
    QCOMPARE(name->text(), u"mp3.htm"_s);
}

void TestWindow::drivesMoveTheirFolderLists()
{
    WindowSession session;
    session.start();
    const QVector<Volume> volumes {
        {u"/"_s, u"/"_s}, {m_music, m_music}, {u"/no/such/volume"_s, u"gone"_s}};
    for (const QString &side : {u"1"_s, u"2"_s}) {
        auto *drive = session.control<DriveListBox>(u"Drive"_s + side);
        auto *dir = session.control<DirListBox>(u"Dir"_s + side);
        drive->setVolumes(volumes);
        QVERIFY(drive->setDrive(m_music));
        QCOMPARE(dir->path(), m_music);
        // A volume that cannot be opened: the drive list shows it, the folder
        // list keeps its folder, and nobody is told.
        QVERIFY(drive->setDrive(u"/no/such/volume"_s));
        QCOMPARE(drive->drive(), u"/no/such/volume"_s);
        QCOMPARE(dir->path(), m_music);
    }
    QCOMPARE(session.control<FileListBox>(u"File1"_s)->path(), m_music);
    QVERIFY(session.boxes.boxes().isEmpty());
}

void TestWindow::folderChoiceMovesTheFileList()
{
    WindowSession session;
    session.start();
    auto *files = session.control<FileListBox>(u"File1"_s);
    session.control<DirListBox>(u"Dir1"_s)->setPath(m_music + u"/Jazz/"_s);
    QCOMPARE(files->path(), m_music + u"/Jazz"_s);
    QCOMPARE(files->listCount(), 1);
    session.control<DirListBox>(u"Dir2"_s)->setPath(m_music);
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

void TestWindow::menuWindowsOpenOnce()
{
    QFETCH(QString, item);
    QFETCH(QString, windowClass);
    WindowSession session;
    Form1 &window = session.start();
    const auto opened = [&] {
        QList<QWidget *> found;
        for (QWidget *child : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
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
        const QString name = QString::fromLatin1(other->metaObject()->className());
        connect(other, &QObject::destroyed, this, [&unloaded, name] { unloaded.append(name); });
    }
    const QByteArray storeBefore = TestTree::read(session.settingsFile());

    if (how.startsWith(u"hidden"_s))
        session.control<QAction>(u"mnuHide"_s)->trigger();
    if (how.endsWith(u"mnuQuit"_s))
        session.control<QAction>(u"mnuQuit"_s)->trigger();
    else
        window.close();

    QCOMPARE(unloaded, (QStringList {u"Form3"_s, u"Form2"_s, u"frmOptions"_s}));
    QVERIFY(!window.isVisible());
    QCOMPARE(TestTree::read(session.settingsFile()), storeBefore);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
