// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/DamagedStores.h"
#include "support/FaultSupport.h"
#include "support/TestTree.h"
#include "support/WindowSession.h"

#include "gui/controls/DirListBox.h"
#include "gui/options/frmOptions.h"
#include "listing/format/Texts.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace Faults;
using DamagedStores::Damage;

namespace {

// The program over a store file that the test damaged before the start:
// the store is opened only then.
struct DamagedStart
{
    explicit DamagedStart(const QString &file)
        : store(file)
        , window(store, boxes, starter, tray)
    {}

    template<typename T>
    T *control(const QString &name) const
    {
        return window.findChild<T *>(name);
    }
    QAbstractButton *button(const QString &name) const { return control<QAbstractButton>(name); }

    SettingsStore store;
    ModalMessageBoxes boxes;
    RecordingStarter starter;
    FakeTrayIcon tray;
    Form1 window;
};

void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
}

// mnuOptions, as the user picks it: the dialog, loaded afresh when it was
// discarded.
frmOptions *openOptions(Form1 &window)
{
    window.findChild<QAction *>(u"mnuOptions"_s)->trigger();
    auto *dialog = window.findChild<frmOptions *>();
    if (dialog && !QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    return dialog;
}

} // namespace

// Settings that a hand edit, a crash or a disk error damaged, met by the
// desktop program: it starts on the defaults, its options dialog copes
// with values it cannot show, a store that refuses writes stops nothing,
// and a period that is no number leaves the one in force.
class TestWindowSettings final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void startsOnDefaults_data();
    void startsOnDefaults();
    void unwritableStoreStopsNothing_data();
    void unwritableStoreStopsNothing();
    void dialogLoadsStateWithoutButton_data();
    void dialogLoadsStateWithoutButton();
    void refusedPeriodKeepsTheOneInForce_data();
    void refusedPeriodKeepsTheOneInForce();
    void programStartsOnJunkStore();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The store file of this row, in a home of its own.
    QString storeOfRow() const;

    QTemporaryDir m_dir;
    QString m_source;
};

void TestWindowSettings::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // A sub-folder would show a listing type read from the damage.
    m_source = path(u"source"_s);
    QVERIFY(TestTree::make(m_source, {u"a.mp3"_s, u"Sub/b.mp3"_s}));
}

QString TestWindowSettings::storeOfRow() const
{
    const QString home = path(QString::fromLatin1(QTest::currentTestFunction()) + u'-'
                              + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    return home + u"/config/OSK.conf"_s;
}

void TestWindowSettings::startsOnDefaults_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("listing"); // expected: 0 unless the store is sound
    QTest::addColumn<int>("language"); // expected: 0 unless the store is sound
    QTest::addColumn<bool>("regenerating"); // stored on, with a period that reads as 60

    // The store is where the window looks: a sound one shows.
    QTest::newRow("sound") << int(Damage::Contents)
                           << QByteArray("[QUOR]\nListingType=2\nLangue=1\n") << 2 << 1 << false;
    for (const DamagedStores::Row &row : DamagedStores::defaultsRows())
        QTest::newRow(row.name) << int(row.damage) << row.contents << 0 << 0 << row.regenerating;
}

void TestWindowSettings::startsOnDefaults()
{
    QFETCH(int, damage);
    QFETCH(QByteArray, contents);
    QFETCH(int, listing);
    QFETCH(int, language);
    QFETCH(bool, regenerating);
    const DamagedStores::DamagedStore damaged(storeOfRow(), Damage(damage), contents);
    if (!damaged.unavailable().isEmpty())
        QSKIP(qPrintable(damaged.unavailable()));
    const QString store = damaged.path();
    // Root reads and writes whatever the permissions say; not here.
    const PermissionsBinding binding;
    if (!binding.unavailable().isEmpty())
        QSKIP(qPrintable(u"permissions do not bind here: "_s + binding.unavailable()));

    DamagedStart start(store);
    const MainFormState &state = start.window.state();
    QCOMPARE(state.LISTINGtype, qint16(listing));
    QVERIFY(state.SHOWtime);
    QVERIFY(state.RUNnote);
    QVERIFY(!state.HTMLsupply);
    QVERIFY(!state.DownAllow);
    QCOMPARE(state.AutoUpdate, regenerating);
    if (regenerating)
        QCOMPARE(state.AutoUpdateTime, qint16(60));
    QCOMPARE(state.QUOlangue, qint16(language));

    QCOMPARE(start.control<QLineEdit>(u"Text4"_s)->text(), u"mp3.txt"_s);
    QCOMPARE(start.control<QPushButton>(u"Command1"_s)->text(),
             Texts::mainWindow(language == 1).makeList);
    QVERIFY(start.button(u"FileOption_%1"_s.arg(listing))->isChecked());
    QVERIFY(start.button(u"Language_%1"_s.arg(language))->isChecked());
    QVERIFY(start.button(u"Check1"_s)->isChecked());
    QVERIFY(start.button(u"Check2"_s)->isChecked());
    QVERIFY(!start.button(u"Check3"_s)->isChecked());
    QCOMPARE(start.button(u"Check4"_s)->isChecked(), regenerating);
    QVERIFY(!start.button(u"Check5"_s)->isChecked());
    QCOMPARE(start.control<QLineEdit>(u"Text2"_s)->text(), u"60"_s);
    QVERIFY(start.boxes.boxes().isEmpty());
}

void TestWindowSettings::unwritableStoreStopsNothing_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("storedListing"); // as the program reads it, before and after

    const QByteArray sound = "[QUOR]\nListingType=1\n";
    QTest::newRow("read-only") << int(Damage::ReadOnly) << sound << u"1"_s;
    QTest::newRow("immutable") << int(Damage::Immutable) << sound << u"1"_s;
    // Start-up's own writes failed as well: nothing is stored.
    QTest::newRow("store is a folder") << int(Damage::Folder) << QByteArray() << u"absent"_s;
    QTest::newRow("its folder is a file") << int(Damage::FolderIsFile) << sound << u"absent"_s;
}

// Apply and OK still apply the options to the window and close as ever;
// the store keeps what it held, in the file and as the program reads it.
void TestWindowSettings::unwritableStoreStopsNothing()
{
    QFETCH(int, damage);
    QFETCH(QByteArray, contents);
    QFETCH(QString, storedListing);
    const DamagedStores::DamagedStore damaged(storeOfRow(), Damage(damage), contents);
    if (!damaged.unavailable().isEmpty())
        QSKIP(qPrintable(damaged.unavailable()));
    const QString store = damaged.path();
    const PermissionsBinding binding;
    if (!binding.unavailable().isEmpty())
        QSKIP(qPrintable(u"permissions do not bind here: "_s + binding.unavailable()));
    const QString home = QFileInfo(QFileInfo(store).path()).path();
    const QStringList before = TestTree::snapshot(home);

    DamagedStart start(store);
    start.window.show();
    QCOMPARE(start.store.stored(SettingKeys::ListingType).value_or(u"absent"_s), storedListing);
    QPointer<frmOptions> dialog = openOptions(start.window);
    QVERIFY(dialog);
    click(dialog->findChild<QAbstractButton *>(u"FileOption_2"_s));
    click(dialog->findChild<QAbstractButton *>(u"Check2"_s));
    click(dialog->findChild<QAbstractButton *>(u"cmdApply"_s));
    QCOMPARE(start.window.state().LISTINGtype, qint16(2));
    QVERIFY(dialog->isVisible());
    QCOMPARE(start.store.stored(SettingKeys::ListingType).value_or(u"absent"_s), storedListing);
    click(dialog->findChild<QAbstractButton *>(u"cmdOK"_s));
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(start.store.stored(SettingKeys::ListingType).value_or(u"absent"_s), storedListing);
    QCOMPARE(TestTree::snapshot(home), before);
    QVERIFY(start.boxes.boxes().isEmpty());

    // The window goes on with the options applied: type 2, Notepad off.
    QVERIFY(start.window.isVisible());
    const QString out
        = path(u"out-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY(QDir().mkpath(out));
    start.control<DirListBox>(u"Dir1"_s)->setPath(m_source);
    start.control<DirListBox>(u"Dir2"_s)->setPath(out);
    start.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    click(start.control<QPushButton>(u"Command1"_s));
    QCOMPARE(start.boxes.boxes().size(), 1);
    QCOMPARE(start.boxes.boxes().first().text, u"Done !"_s);
    // Type 2 lists the files of the sub-folder under its entry.
    QVERIFY(TestTree::read(out + u"/mp3.txt"_s).contains("\r\n\tSub\r\nb\r\n"));
    QVERIFY(start.starter.opened.isEmpty());
}

void TestWindowSettings::dialogLoadsStateWithoutButton_data()
{
    QTest::addColumn<int>("listing");
    QTest::addColumn<int>("language");
    QTest::addRow("one past the last") << 3 << 2;
    QTest::addRow("negative") << -1 << -1;
    QTest::addRow("16-bit ends") << 32767 << -32768;
}

// The state can hold what no button shows (set by hand here, as a damaged
// store could if it were read unchecked): the dialog's load takes the
// first button, and its ApplyOptions stores that.
void TestWindowSettings::dialogLoadsStateWithoutButton()
{
    QFETCH(int, listing);
    QFETCH(int, language);
    WindowSession session;
    Form1 &window = session.start();
    QPointer<frmOptions> hidden = window.findChild<frmOptions *>();
    QVERIFY(hidden);
    hidden->close();
    QTRY_VERIFY(hidden.isNull());

    window.state().LISTINGtype = qint16(listing);
    window.state().QUOlangue = qint16(language);
    frmOptions *dialog = openOptions(window);
    QVERIFY(dialog);
    QVERIFY(dialog->findChild<QAbstractButton *>(u"FileOption_0"_s)->isChecked());
    QVERIFY(dialog->findChild<QAbstractButton *>(u"Language_0"_s)->isChecked());
    QCOMPARE(window.state().LISTINGtype, qint16(0));
    QCOMPARE(window.state().QUOlangue, qint16(0));
    QCOMPARE(session.settings().stored(SettingKeys::ListingType).value_or(u"absent"_s), u"0"_s);
    QCOMPARE(session.settings().stored(SettingKeys::Langue).value_or(u"absent"_s), u"0"_s);
}

void TestWindowSettings::refusedPeriodKeepsTheOneInForce_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // what the box holds
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("period"); // in force afterwards, in minutes
    QTest::addColumn<QString>("stored");

    // A sound period is taken: the keys and buttons reach the dialog.
    QTest::addRow("a number") << u"5"_s << u"5"_s << false << 5 << u"5"_s;
    QTest::addRow("letters") << u"abc"_s << u"abc"_s << true << 2 << u"2"_s;
    QTest::addRow("empty") << QString() << QString() << true << 2 << u"2"_s;
    QTest::addRow("a sign alone") << u"-"_s << u"-"_s << true << 2 << u"2"_s;
    QTest::addRow("an exponent") << u"1e2"_s << u"1e2"_s << true << 2 << u"2"_s;
    // Three characters at most: no more than 999 can be typed.
    QTest::addRow("beyond 16 bits") << u"70000"_s << u"700"_s << false << 700 << u"700"_s;
}

void TestWindowSettings::refusedPeriodKeepsTheOneInForce()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, refused);
    QFETCH(int, period);
    QFETCH(QString, stored);

    WindowSession session;
    session.settings().write(SettingKeys::AutoUpdate, u"Oui"_s);
    session.settings().write(SettingKeys::AutoUpdateTime, u"2"_s);
    Form1 &window = session.start();
    const QString out = session.folder(u"out"_s);
    const QString list = out + u"/mp3.txt"_s;
    session.chooseFolders(m_source, out);
    // The first list by hand starts the timer.
    click(session.control<QPushButton>(u"Command1"_s));
    QVERIFY(QFile::exists(list));

    QPointer<frmOptions> dialog = openOptions(window);
    QVERIFY(dialog);
    // The period's page, two tabs on.
    QTest::keyClick(dialog, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(dialog, Qt::Key_Tab, Qt::ControlModifier);
    auto *text2 = dialog->findChild<QLineEdit *>(u"Text2"_s);
    QVERIFY(text2->isEnabled());
    text2->selectAll();
    QTest::keyClick(text2, Qt::Key_Delete);
    typeKeys(text2, typed);
    QCOMPARE(text2->text(), shown);

    click(dialog->findChild<QAbstractButton *>(u"cmdApply"_s));
    QCOMPARE(window.state().AutoUpdateTime, qint16(period));
    QCOMPARE(session.settings().stored(SettingKeys::AutoUpdateTime).value_or(u"absent"_s), stored);
    QCOMPARE(text2->property("refused").toBool(), refused);
    click(dialog->findChild<QAbstractButton *>(u"cmdOK"_s));
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(window.state().AutoUpdateTime, qint16(period));
    QCOMPARE(session.settings().stored(SettingKeys::AutoUpdateTime).value_or(u"absent"_s), stored);
    QVERIFY(window.state().AutoUpdate);

    // The timer makes the next list when that period is up, not before.
    QVERIFY(QFile::remove(list));
    for (int minute = 1; minute < period; ++minute)
        window.timerTick();
    QVERIFY(!QFile::exists(list));
    window.timerTick();
    QVERIFY(QFile::exists(list));
    QVERIFY(session.boxes.boxes().isEmpty());
}

// The real program, started on a store of junk, loads, rewrites the store
// with the defaults and keeps running.
void TestWindowSettings::programStartsOnJunkStore()
{
    const QString home = path(u"program-home"_s);
    const QString store = home + u"/.config/OSK.conf"_s;
    QVERIFY(QDir().mkpath(home + u"/.config"_s));
    QVERIFY(TestTree::write(store, DamagedStores::junk(4096)));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home);
    environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUILLORN_BINARY), QStringList());
    QVERIFY(program.waitForStarted());

    // TitleHTML is the last key of start-up's ApplyOptions.
    QTRY_VERIFY_WITH_TIMEOUT(TestTree::read(store).contains("TitleHTML="), 60000);
    QCOMPARE(program.state(), QProcess::Running);
    // Past start-up, in its event loop: it stays up.
    QVERIFY(!program.waitForFinished(1000));
    const QByteArray rewritten = TestTree::read(store);
    QVERIFY2(rewritten.contains("ListingType=0") && rewritten.contains("Langue=0"),
             rewritten.constData());

    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(10000);
    }
}

QTEST_MAIN(TestWindowSettings)
#include "tst_windowsettings.moc"
