// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestTree.h"
#include "support/WindowSession.h"

#include "gui/controls/DirListBox.h"
#include "gui/controls/DriveListBox.h"
#include "gui/controls/FileListBox.h"
#include "gui/controls/Twips.h"
#include "gui/infowindows/Form2.h"
#include "gui/options/frmOptions.h"
#include "listing/format/Texts.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

using Stored = QList<QPair<QString, QString>>;
// Registers the list of key and value pairs with Qt's meta-type system, because addColumn<Stored>
// and QFETCH carry the test rows as QVariants. The macro specialises a Qt template, so it stands
// at file scope and not in the unnamed namespace below.
Q_DECLARE_METATYPE(Stored)

namespace {

// Reads the captions in the same order in which expectedTexts() builds them. QCOMPARE matches the
// two lists by position, so a control added here needs its text at the same place there.
QStringList mainWindowTexts(const WindowSession &session)
{
    return {session.control<QMenu>(u"mnuFile"_s)->title(),
            session.control<QAction>(u"mnuHide"_s)->text(),
            session.control<QAction>(u"mnuQuit"_s)->text(),
            session.control<QAction>(u"mnuAbout"_s)->text(),
            session.control<QGroupBox>(u"Frame2"_s)->title(),
            session.control<QPushButton>(u"Command1"_s)->text()};
}

QStringList expectedTexts(bool french)
{
    // The menus without an access key of their own get one on their first letter.
    const Texts::MainWindowTexts t = Texts::mainWindow(french);
    // With a hide text of "Hide window" the entry becomes "&Hide window", the caption menus() also
    // expects. The other four are taken unchanged, so an access key they have must already be in
    // the text itself.
    return {u'&' + t.file, u'&' + t.hide, t.quit, t.about, t.target, t.makeList};
}

} // namespace

// What the user finds when the program has started: the window, its
// controls and menus, the state and the store, from what was stored before.
class TestStartup final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest finds these private slots through the meta-object. initTestCase() runs once before the
    // others, and a slot whose name ends in _data fills the table for its namesake, which then
    // runs once for each row.
    void initTestCase();

    void firstStart();
    void firstStartRewritesTheStore();
    void storedLanguage_data();
    void storedLanguage();
    void storedOutputMode_data();
    void storedOutputMode();
    void storedRegenerationWaitsForAHandRun();
    void typedValuesSurviveSwitchesOff();
    void bothSidesShowTheCurrentFolder();
    void controlsPlacedInTwips_data();
    void controlsPlacedInTwips();
    void menus();
    void fixedToolWindowCentred();
};

void TestStartup::initTestCase()
{
    // Sends the standard writable locations to test folders, so that code asking QStandardPaths
    // for a place does not reach the user's own configuration. It has to come before the first
    // window is started.
    QStandardPaths::setTestModeEnabled(true);
}

// Nothing is written to the store before start(), so what is checked here are the defaults of a
// program that has never run: text mode, English, times and the editor switched on, no links and
// no regular update.
void TestStartup::firstStart()
{
    WindowSession session;
    Form1 &window = session.start();
    QCOMPARE(mainWindowTexts(session), expectedTexts(false));
    QCOMPARE(session.control<QLineEdit>(u"Text4"_s)->text(), u"mp3.txt"_s);
    QCOMPARE(window.windowTitle(), u"Quillorn"_s);

    const MainFormState &state = window.state();
    QCOMPARE(state.LISTINGtype, qint16(0));
    QVERIFY(state.SHOWtime);
    QVERIFY(state.RUNnote);
    QVERIFY(!state.HTMLsupply);
    QVERIFY(!state.DownAllow);
    QVERIFY(!state.AutoUpdate);
    QCOMPARE(state.QUOlangue, qint16(0));
    QVERIFY(state.NeverBe);
    QCOMPARE(state.ItsTheTime, qint16(0));
    QVERIFY(state.Sep.isEmpty()); // no list made yet

    // The dialog and the About window are loaded, hidden, in English.
    auto *options = window.findChild<frmOptions *>();
    // The dialog and the About window are found by type among the window's descendants, so they
    // must stay its children. The pointer is tested before it is used, which turns a missing
    // window into a failed check instead of a crash.
    auto *about = window.findChild<Form2 *>();
    QVERIFY(options && !options->isVisible());
    QVERIFY(about && !about->isVisible());
    QCOMPARE(about->windowTitle(), Texts::about(false).title);
    // start() leaves the main window hidden. A test that needs it on screen has to call show()
    // itself and wait for it to be exposed.
    QVERIFY(!window.isVisible());
    QVERIFY(!session.control<QTimer>(u"Timer1"_s)->isActive());
    // QTimer counts in milliseconds, so this is one minute. The interval is already set although
    // the timer is not running yet.
    QCOMPARE(session.control<QTimer>(u"Timer1"_s)->interval(), 60000);
    QVERIFY(session.boxes.boxes().isEmpty());
}

void TestStartup::firstStartRewritesTheStore()
{
    WindowSession session;
    session.start();
    // A plain QSettings object on the same file shows the keys as they are spelled in the store,
    // with their QUOR group, and does not go through the session's own settings wrapper.
    QSettings raw(session.settingsFile(), QSettings::IniFormat);
    QStringList keys = raw.allKeys();
    // The lists are compared by position, so the keys are sorted and the expected ones are written
    // in alphabetical order. A key added to the store at start-up must be inserted at its sorted
    // place.
    keys.sort();
    QCOMPARE(keys,
             (QStringList {u"QUOR/AutoUpdate"_s, u"QUOR/Details"_s, u"QUOR/DownAllow"_s,
                           u"QUOR/HTML"_s, u"QUOR/JsonIndex"_s, u"QUOR/Langue"_s,
                           u"QUOR/ListingType"_s, u"QUOR/ModernPage"_s, u"QUOR/Playlist"_s, u"QUOR/RunNote"_s,
                           u"QUOR/ShowTime"_s, u"QUOR/TitleHTML"_s}));
    // Switches are stored as "Oui" and "Non" even though the program starts in English. TitleHTML
    // is expected to be present with an empty value, which is not the same as being absent.
    const Stored expected {
        {u"ListingType"_s, u"0"_s}, {u"ShowTime"_s, u"Oui"_s},   {u"RunNote"_s, u"Oui"_s},
        {u"Langue"_s, u"0"_s},      {u"DownAllow"_s, u"Non"_s},  {u"AutoUpdate"_s, u"Non"_s},
        {u"HTML"_s, u"Non"_s},      {u"TitleHTML"_s, QString()}, {u"Details"_s, u"Non"_s},
        {u"Playlist"_s, u"Non"_s},  {u"JsonIndex"_s, u"Non"_s},  {u"ModernPage"_s, u"Non"_s}};
    for (const auto &[key, value] : expected) {
        QVERIFY2(session.settings().contains(SettingKeys::named(key).value()), qPrintable(key));
        // The fallback "absent" keeps a missing key apart from an empty one: for TitleHTML an
        // empty text passes, while a key that was never written would give "absent" and fail.
        QCOMPARE(session.settings().stored(SettingKeys::named(key).value()).value_or(u"absent"_s),
                 value);
    }
    // The values belonging to DownAllow and AutoUpdate are not written while those switches are
    // off, so a first start leaves no default address or period behind as if the user had typed
    // it.
    QVERIFY(!session.settings().contains(SettingKeys::BaseUrl));
    QVERIFY(!session.settings().contains(SettingKeys::AutoUpdateTime));
}

void TestStartup::storedLanguage_data()
{
    QTest::addColumn<QString>("langue");
    QTest::addColumn<bool>("french");
    QTest::addRow("English") << u"0"_s << false;
    QTest::addRow("French") << u"1"_s << true;
    QTest::addRow("French with blanks") << u" 1 "_s << true;
    QTest::addRow("out of range") << u"7"_s << false;
    QTest::addRow("no number") << u"fr"_s << false;
}

void TestStartup::storedLanguage()
{
    QFETCH(QString, langue);
    QFETCH(bool, french);
    WindowSession session;
    // The store has to be filled before start(), which reads it while the window loads.
    session.settings().write(SettingKeys::Langue, langue);
    Form1 &window = session.start();

    // Applied in English first while the dialog loaded, then in the stored language.
    QCOMPARE(mainWindowTexts(session), expectedTexts(french));
    QCOMPARE(window.state().QUOlangue, qint16(french ? 1 : 0));
    QCOMPARE(window.findChild<Form2 *>()->windowTitle(), Texts::about(french).title);
    // Start-up writes the language back in its clean form. " 1 " is understood as French and
    // becomes "1", while "7" and "fr" fall back to English and become "0".
    QCOMPARE(session.settings().read(SettingKeys::Langue), french ? u"1"_s : u"0"_s);
}

// The name column also tells which mode is expected: mp3.htm means HTML is on, mp3.txt that it is
// off. The title column is what the state, the page title and the store must hold after the start.
void TestStartup::storedOutputMode_data()
{
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    // A title typed earlier survives a start with HTML off.
    QTest::addRow("text, title stored")
        << Stored {{u"TitleHTML"_s, u"Kept"_s}} << u"mp3.txt"_s << u"Kept"_s;
    QTest::addRow("text, no title") << Stored {} << u"mp3.txt"_s << QString();
    QTest::addRow("HTML, title stored")
        << Stored {{u"HTML"_s, u"Oui"_s}, {u"TitleHTML"_s, u"My MP3 files"_s}} << u"mp3.htm"_s
        << u"My MP3 files"_s;
    // An empty title that is stored counts as a choice and is kept. Only a missing key with HTML
    // on, as in the next row, is replaced by the program's name and version.
    QTest::addRow("HTML, empty title")
        << Stored {{u"HTML"_s, u"Oui"_s}, {u"TitleHTML"_s, QString()}} << u"mp3.htm"_s << QString();
    QTest::addRow("HTML, no title")
        << Stored {{u"HTML"_s, u"Oui"_s}} << u"mp3.htm"_s << u"Quillorn v1.50.1012"_s;
    // The stored switch is compared with its case: "oui" is not "Oui", so HTML stays off and the
    // default title is not filled in either.
    QTest::addRow("lower-case oui") << Stored {{u"HTML"_s, u"oui"_s}} << u"mp3.txt"_s << QString();
}

void TestStartup::storedOutputMode()
{
    QFETCH(Stored, stored);
    QFETCH(QString, name);
    QFETCH(QString, title);
    WindowSession session;
    for (const auto &[key, value] : std::as_const(stored))
        session.settings().write(SettingKeys::named(key).value(), value);
    Form1 &window = session.start();
    QCOMPARE(session.control<QLineEdit>(u"Text4"_s)->text(), name);
    QCOMPARE(window.state().HTMLsupply, name == u"mp3.htm"_s);
    // A stored title is read whatever the mode; absent with HTML off, the
    // empty one is stored back.
    QCOMPARE(window.state().TitleHtml, title);
    QCOMPARE(window.pageTitle(), title);
    QCOMPARE(session.settings().stored(SettingKeys::TitleHTML).value_or(u"absent"_s), title);
}

// With the regular update stored as on, a start takes over the switch and the period of 5 but does
// not start the timer: NeverBe is still true and ItsTheTime still 0, as after a first start.
void TestStartup::storedRegenerationWaitsForAHandRun()
{
    WindowSession session;
    session.settings().write(SettingKeys::AutoUpdate, u"Oui"_s);
    session.settings().write(SettingKeys::AutoUpdateTime, u"5"_s);
    Form1 &window = session.start();
    QVERIFY(window.state().AutoUpdate);
    QCOMPARE(window.state().AutoUpdateTime, qint16(5));
    QVERIFY(window.state().NeverBe);
    QCOMPARE(window.state().ItsTheTime, qint16(0));
    QVERIFY(!session.control<QTimer>(u"Timer1"_s)->isActive());
    QCOMPARE(session.settings().read(SettingKeys::AutoUpdateTime), u"5"_s);
}

// A base URL and a period typed earlier, then switched off: the next start
// shows them in their boxes, and switching them on again applies them, not
// the boxes' defaults.
void TestStartup::typedValuesSurviveSwitchesOff()
{
    const QString url = u"http://music.example/mp3/"_s;
    WindowSession session;
    session.settings().write(SettingKeys::DownAllow, u"Non"_s);
    session.settings().write(SettingKeys::BaseUrl, url);
    session.settings().write(SettingKeys::AutoUpdate, u"Non"_s);
    session.settings().write(SettingKeys::AutoUpdateTime, u"5"_s);
    Form1 &window = session.start();

    QVERIFY(!window.state().DownAllow && !window.state().AutoUpdate);
    QCOMPARE(window.state().BaseUrl, url);
    QCOMPARE(window.state().AutoUpdateTime, qint16(5));
    QCOMPARE(session.control<QLineEdit>(u"Text3"_s)->text(), url);
    QCOMPARE(session.control<QLineEdit>(u"Text2"_s)->text(), u"5"_s);
    // Start-up wrote the switches off and left the values alone.
    QCOMPARE(session.settings().stored(SettingKeys::BaseUrl).value_or(u"absent"_s), url);
    QCOMPARE(session.settings().stored(SettingKeys::AutoUpdateTime).value_or(u"absent"_s), u"5"_s);

    session.control<QCheckBox>(u"Check5"_s)->setChecked(true);
    session.control<QCheckBox>(u"Check4"_s)->setChecked(true);
    // One call applies both ticks together with the texts still standing in Text3 and Text2. The
    // state and the store must then hold the earlier address and 5, which shows that the boxes
    // were filled from the store at start-up.
    window.findChild<frmOptions *>()->ApplyOptions();
    QVERIFY(window.state().DownAllow && window.state().AutoUpdate);
    QCOMPARE(window.state().BaseUrl, url);
    QCOMPARE(window.state().AutoUpdateTime, qint16(5));
    QCOMPARE(session.settings().stored(SettingKeys::BaseUrl).value_or(u"absent"_s), url);
    QCOMPARE(session.settings().stored(SettingKeys::AutoUpdateTime).value_or(u"absent"_s), u"5"_s);
}

void TestStartup::bothSidesShowTheCurrentFolder()
{
    WindowSession session;
    const QString music = session.folder(u"music"_s);
    QVERIFY(TestTree::make(music, TestTree::musicTree()));
    const QString before = QDir::currentPath();
    // The current folder belongs to the whole process. It is changed only around start() and put
    // back before the comparisons, because a failing QCOMPARE returns at once and would leave the
    // later tests in a temporary folder.
    QVERIFY(QDir::setCurrent(music));
    session.start();
    QDir::setCurrent(before);

    // The system may report the current folder with its symbolic links resolved, while the
    // temporary path can still contain one, so the lists are compared with the canonical form.
    const QString shown = QDir(music).canonicalPath();
    QCOMPARE(session.control<DirListBox>(u"Dir1"_s)->path(), shown);
    QCOMPARE(session.control<DirListBox>(u"Dir2"_s)->path(), shown);
    QCOMPARE(session.control<FileListBox>(u"File1"_s)->path(), shown);
    QCOMPARE(session.control<FileListBox>(u"File1"_s)->listCount(), 2);
    const QString drive = session.control<DriveListBox>(u"Drive1"_s)->drive();
    QVERIFY(shown.startsWith(drive));
    QCOMPARE(session.control<DriveListBox>(u"Drive2"_s)->drive(), drive);
}

// Positions are relative to the parent named in the second column, so Drive1 and Drive2 share the
// same numbers. A twip is 1/1440 inch: at 96 dots per inch 15 twips make a pixel, and Frame1 comes
// to 8, 8 with a size of 329 by 313.
void TestStartup::controlsPlacedInTwips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("inside");
    QTest::addColumn<QRect>("twips");
    QTest::addRow("Frame1") << u"Frame1"_s << u"client"_s << QRect(120, 120, 4935, 4695);
    QTest::addRow("Drive1") << u"Drive1"_s << u"Frame1"_s << QRect(120, 240, 2295, 315);
    QTest::addRow("Dir1") << u"Dir1"_s << u"Frame1"_s << QRect(120, 600, 2295, 3915);
    QTest::addRow("File1") << u"File1"_s << u"Frame1"_s << QRect(2520, 240, 2295, 4380);
    QTest::addRow("Frame2") << u"Frame2"_s << u"client"_s << QRect(5160, 120, 2535, 4215);
    QTest::addRow("Drive2") << u"Drive2"_s << u"Frame2"_s << QRect(120, 240, 2295, 315);
    QTest::addRow("Dir2") << u"Dir2"_s << u"Frame2"_s << QRect(120, 600, 2295, 3240);
    QTest::addRow("Text4") << u"Text4"_s << u"Frame2"_s << QRect(120, 3840, 2295, 285);
    QTest::addRow("Command1") << u"Command1"_s << u"client"_s << QRect(5160, 4440, 2535, 375);
    // The status bar closes the client area at the bottom: 4965 + 375 = 5340, and its width of
    // 7830 is the full width checked in controlsPlacedInTwips().
    QTest::addRow("StatusBar1") << u"StatusBar1"_s << u"client"_s << QRect(0, 4965, 7830, 375);
    QTest::addRow("List1") << u"List1"_s << u"client"_s << QRect(3240, 5880, 135, 255);
}

void TestStartup::controlsPlacedInTwips()
{
    QFETCH(QString, name);
    QFETCH(QString, inside);
    QFETCH(QRect, twips);
    WindowSession session;
    session.start();
    auto *control = session.control<QWidget>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), inside);
    // The expected rectangle goes through the program's own conversion for this control, so the
    // test holds at other screen resolutions too, where fixed pixel numbers would not.
    QCOMPARE(control->geometry(),
             Twips::rect(twips.x(), twips.y(), twips.width(), twips.height(), control));
    // The client area itself, and the stack outside it.
    auto *client = session.control<QWidget>(u"client"_s);
    QCOMPARE(client->size(), Twips::size(7830, 5340, client));
    // List1 starts at 5880, below the client height of 5340. Being a child of the client area it
    // is clipped there, so it exists for the code but cannot be seen.
    if (name == u"List1"_s)
        QVERIFY(!client->rect().intersects(control->geometry()));
}

void TestStartup::menus()
{
    WindowSession session;
    Form1 &window = session.start();
    const QList<QAction *> bar = window.menuBar()->actions();
    QCOMPARE(bar.size(), 2);
    QCOMPARE(bar.at(0)->menu(), session.control<QMenu>(u"mnuFile"_s));
    QCOMPARE(bar.at(1)->menu(), session.control<QMenu>(u"mnuWhat"_s));
    QCOMPARE(bar.at(1)->text(), u"&?"_s);

    // Gives each entry as its object name followed by its text, or by "-" for a separator, so one
    // comparison covers names, captions and order. Hidden entries are listed too, which is why
    // openPageAction appears although it is not yet offered.
    const auto names = [](const QMenu *menu) {
        QStringList out;
        for (const QAction *action : menu->actions())
            out.append(action->objectName()
                       + (action->isSeparator() ? u" -"_s : u" "_s + action->text()));
        return out;
    };
    QCOMPARE(names(session.control<QMenu>(u"mnuFile"_s)),
             (QStringList {u"mnuHide &Hide window"_s, u"mnuOptions &Options"_s,
                           u"openPageAction Open the page in the &browser"_s, u"mnuSep01 -"_s,
                           u"mnuQuit &Quit"_s}));
    QCOMPARE(names(session.control<QMenu>(u"mnuWhat"_s)),
             (QStringList {u"mnuAbout &About"_s, u"sepeuh -"_s, u"mnuTavo [&Tavo]"_s}));
    // Offered only once an HTML list is made.
    QVERIFY(!session.control<QAction>(u"openPageAction"_s)->isVisible());
}

void TestStartup::fixedToolWindowCentred()
{
    WindowSession session;
    Form1 &window = session.start();
    const Qt::WindowFlags flags = window.windowFlags();
    // The mask removes the hint bits and leaves the window type. The type must be compared as a
    // whole, because Qt::Tool shares bits with other types and a simple bit test would also accept
    // a dialog.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool); // no taskbar button
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

    // Centred by its outer size as known while it loads, before the window
    // manager has framed it.
    const QRect screen = window.screen()->geometry();
    // One pixel of tolerance covers the halving of an odd difference: a screen of 800 and a window
    // of 523 leave 277, which is 138 or 139 depending on the rounding.
    QVERIFY(qAbs(window.x() - (screen.width() - window.width()) / 2) <= 1);
    QVERIFY(qAbs(window.y() - (screen.height() - window.height()) / 2) <= 1);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Equal minimum and maximum sizes are what keep the user from resizing the window. The next
    // check makes sure it is also shown at exactly that size.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QCOMPARE(window.minimumSize(), window.size());
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
