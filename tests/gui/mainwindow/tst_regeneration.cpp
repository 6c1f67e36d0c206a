// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestTree.h"
#include "support/WindowSession.h"

#include "gui/controls/DirListBox.h"
#include "gui/controls/StatusBar.h"
#include "gui/options/frmOptions.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Boxes that let a minute go by while they are open, as the timer would.
class TickingBoxes final : public MessageBoxes
{
public:
    // The text is recorded before the tick, so a run started from inside the box would add its own
    // warning after this one and show up in the list.
    void tell(QWidget *, Icon, const QString &text) override
    {
        told.append(text);
        if (window)
            window->timerTick();
    }
    // Questions are answered yes without being recorded.
    bool ask(QWidget *, const QString &) override { return true; }

    // Null means no tick inside a box. It is set only after the start, because the session needs
    // the boxes before there is a window to point to.
    Form1 *window = nullptr;
    QStringList told;
};

} // namespace

// The timer's states and the count of minutes, driven tick by tick.
class TestRegeneration final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test calls this before each test function and again before each data row, so no list from
    // an earlier run is found.
    void init();

    void stateTable_data();
    void stateTable();
    void periodOfTwo();
    void publishingRecipeKeepsTheTypedName_data();
    void publishingRecipeKeepsTheTypedName();
    void switchedOffThenTimedRunActsAsHandRun();
    void periodNeverMatched_data();
    void periodNeverMatched();
    void countStopsAtLargestValue();
    void timedWriteFailureShowsInStatusBar();
    void timedFailureIsNotifiedUntilMended_data();
    void timedFailureIsNotifiedUntilMended();
    void emptySourceWarnsEveryPeriod();

private:
    // Starts with regeneration stored on and makes the first list by hand.
    Form1 &startRunning(WindowSession &session, const QString &period);
    // Looks only for mp3.txt in the output folder; a list written under another name does not
    // count.
    bool listWritten() const { return QFile::exists(m_list); }
    // Calls the timer's handler directly, so a minute costs no waiting and works whether or not
    // the timer is active.
    void tick(Form1 &window, int times);

    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_music;
    QString m_out;
    QString m_list;
};

void TestRegeneration::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestRegeneration::init()
{
    // Replacing the pointer destroys the previous temporary folder together with its contents.
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_music = m_tmp->filePath(u"music"_s);
    m_out = m_tmp->filePath(u"out"_s);
    // The name a run gives its list when none is typed and HTML is off. Only the folder is created
    // here; the list has to come from a run.
    m_list = m_out + u"/mp3.txt"_s;
    QVERIFY(TestTree::make(m_music, TestTree::musicTree()));
    QVERIFY(QDir().mkpath(m_out));
}

// The settings are written before the start because the window takes its state from them. The
// click has finished its run when it returns, so callers get a window with the list made, the
// timer on and the count of minutes at 0.
Form1 &TestRegeneration::startRunning(WindowSession &session, const QString &period)
{
    session.settings().write(SettingKeys::AutoUpdate, u"Oui"_s);
    session.settings().write(SettingKeys::AutoUpdateTime, period);
    Form1 &window = session.start();
    session.chooseFolders(m_music, m_out);
    QTest::mouseClick(session.control<QPushButton>(u"Command1"_s), Qt::LeftButton);
    return window;
}

void TestRegeneration::tick(Form1 &window, int times)
{
    for (int i = 0; i < times; ++i)
        window.timerTick();
}

void TestRegeneration::stateTable_data()
{
    // Each run is made by hand with regeneration on (+) or off (-).
    QTest::addColumn<QString>("runs");
    // These two columns tell three states apart: idle is timer off with NeverBe true, running is
    // timer on with NeverBe false, and stopped is both false. The expected values hold after the
    // last run of the row.
    QTest::addColumn<bool>("timerOn");
    QTest::addColumn<bool>("neverBe");
    // With no runs the loop in the test is skipped, so this row checks the state straight after
    // the start.
    QTest::addRow("idle, nothing made") << u""_s << false << true;
    QTest::addRow("idle, run with it off: idle") << u"-"_s << false << true;
    QTest::addRow("idle, run with it on: running") << u"+"_s << true << false;
    QTest::addRow("running, run with it on: running") << u"++"_s << true << false;
    QTest::addRow("running, run with it off: stopped") << u"+-"_s << false << false;
    // This is what sets stopped apart from idle: a run with regeneration on starts the timer from
    // idle, but not after it has been stopped.
    QTest::addRow("stopped, run with it on: stopped") << u"+-+"_s << false << false;
    QTest::addRow("stopped, run with it off: stopped") << u"+--"_s << false << false;
}

void TestRegeneration::stateTable()
{
    QFETCH(QString, runs);
    QFETCH(bool, timerOn);
    QFETCH(bool, neverBe);
    WindowSession session;
    session.settings().write(SettingKeys::RunNote, u"Non"_s);
    session.settings().write(SettingKeys::AutoUpdateTime, u"3"_s);
    Form1 &window = session.start();
    session.chooseFolders(m_music, m_out);
    auto *timer = session.control<QTimer>(u"Timer1"_s);
    for (const QChar run : runs) {
        // Set directly on the state before each click, so each run sees its own setting without
        // going through the dialog.
        window.state().AutoUpdate = run == u'+';
        // Answers are queued before the click because the boxes open during it. A run with
        // regeneration off asks before replacing a list, then reports the end. For "+-" the first
        // run needs no answer and the second needs Yes and Ok; for "-" there is no list yet, so Ok
        // is enough.
        if (run == u'-') {
            if (listWritten())
                session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Yes);
            session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
        }
        QTest::mouseClick(session.control<QPushButton>(u"Command1"_s), Qt::LeftButton);
        // An answer left over would mean that an expected box never opened.
        QCOMPARE(session.boxes.pendingAnswers(), 0);
        QVERIFY(listWritten());
    }
    QCOMPARE(timer->isActive(), timerOn);
    QCOMPARE(window.state().NeverBe, neverBe);
    // The interval is one minute in milliseconds, and it is the same in the rows where the timer
    // never started.
    QCOMPARE(timer->interval(), 60000);
}

void TestRegeneration::periodOfTwo()
{
    WindowSession session;
    Form1 &window = startRunning(session, u"2"_s);
    // The hand run asked nothing and told nothing, and started the timer.
    QVERIFY(session.boxes.boxes().isEmpty());
    QVERIFY(session.control<QTimer>(u"Timer1"_s)->isActive());
    QVERIFY(listWritten());

    QStringList runs;
    // The count goes 1, 2 and back to 0 at each run, so runs fall on minutes 2, 4 and 6, and
    // minute 7 leaves the count at 1.
    for (int minute = 1; minute <= 7; ++minute) {
        // Deleted behind the program's back: the next timed run writes it anew.
        QFile::remove(m_list);
        if (minute == 3) // a list made by hand does not move the next timed run
            QTest::mouseClick(session.control<QPushButton>(u"Command1"_s), Qt::LeftButton);
        // Removed a second time because the click in minute 3 has just written the list; what
        // exists after the tick then comes from the timed run alone.
        QFile::remove(m_list);
        window.timerTick();
        if (listWritten())
            runs.append(QString::number(minute));
    }
    QCOMPARE(runs, (QStringList {u"2"_s, u"4"_s, u"6"_s}));
    QCOMPARE(window.state().ItsTheTime, qint16(1));
    // Timed runs replace the list without asking, report no end and do not open the result.
    QVERIFY(session.boxes.boxes().isEmpty());
    QVERIFY(session.starter.opened.isEmpty());
}

void TestRegeneration::publishingRecipeKeepsTheTypedName_data()
{
    // How the options are applied, and how the dialog goes: OK, Cancel and
    // the close box discard it; a dialog left open stays loaded.
    QTest::addColumn<QStringList>("clicks");
    QTest::addRow("OK") << QStringList {u"cmdOK"_s};
    QTest::addRow("Apply, then Cancel") << QStringList {u"cmdApply"_s, u"cmdCancel"_s};
    QTest::addRow("Apply, then the close box") << QStringList {u"cmdApply"_s, u"close"_s};
    QTest::addRow("Apply, the dialog left open") << QStringList {u"cmdApply"_s};
}

void TestRegeneration::publishingRecipeKeepsTheTypedName()
{
    // The options applied through the dialog, as a user does: HTML, a
    // regular update every minute.
    QFETCH(QStringList, clicks);
    WindowSession session;
    Form1 &window = session.start();
    // The window is really shown here, since the test types into it and later checks that hiding
    // it takes effect.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    session.chooseFolders(m_music, m_out);
    session.control<QAction>(u"mnuOptions"_s)->trigger();
    // A QPointer turns null when the dialog is deleted, which is how the test tells a discarded
    // dialog from one that is still loaded.
    QPointer<frmOptions> options = window.findChild<frmOptions *>();
    QVERIFY(options && options->isVisible());
    options->findChild<QCheckBox *>(u"Check3"_s)->setChecked(true);
    options->findChild<QCheckBox *>(u"Check4"_s)->setChecked(true);
    auto *period = options->findChild<QLineEdit *>(u"Text2"_s);
    period->setText(u"1"_s);
    // Each entry is a button's object name, except "close", which stands for closing the dialog
    // itself.
    for (const QString &click : std::as_const(clicks)) {
        if (click == u"close"_s)
            options->close();
        else
            options->findChild<QPushButton *>(click)->click();
    }
    // Only the row that ends with Apply leaves the dialog open; "Apply, then Cancel" ends with
    // cmdCancel and gives false.
    const bool leftOpen = clicks.constLast() == u"cmdApply"_s;
    if (leftOpen)
        QVERIFY(options->isVisible());
    else
        QTRY_VERIFY(!options);

    // The name typed after applying them, one list by hand, the window hidden.
    auto *name = session.control<QLineEdit>(u"Text4"_s);
    // Applying the HTML option has already given the name its .htm ending, before anything is
    // typed.
    QCOMPARE(name->text(), u"mp3.htm"_s);
    // Selecting everything makes the typed name replace the old one instead of being added to it.
    name->selectAll();
    QTest::keyClicks(name, u"index.htm"_s);
    QTest::mouseClick(session.control<QPushButton>(u"Command1"_s), Qt::LeftButton);
    session.control<QAction>(u"mnuHide"_s)->trigger();
    QVERIFY(!window.isVisible());

    const QString index = m_out + u"/index.htm"_s;
    // With a period of 1 each tick is a run. Removing the file first also proves that the run
    // before it wrote it; for the first pass that is the run made by hand.
    for (int run = 1; run <= 3; ++run) {
        QVERIFY2(QFile::remove(index), qPrintable(QString::number(run)));
        tick(window, 1);
        // The opening of the page shows that timed runs still write HTML, and the field below that
        // they do not put the applied name back.
        QVERIFY(TestTree::read(index).startsWith("<html><head><meta charset=\"utf-8\"><title>"));
        QCOMPARE(name->text(), u"index.htm"_s);
    }
    QCOMPARE(bool(options), leftOpen);
    // No run may have fallen back to the name the dialog had set.
    QVERIFY(!QFile::exists(m_out + u"/mp3.htm"_s));
    QVERIFY(session.boxes.boxes().isEmpty());
}

void TestRegeneration::switchedOffThenTimedRunActsAsHandRun()
{
    WindowSession session;
    Form1 &window = startRunning(session, u"2"_s);
    auto *timer = session.control<QTimer>(u"Timer1"_s);
    // The first tick only brings the count to 1 of 2, so nothing runs and the timer stays on
    // although regeneration is already off.
    window.state().AutoUpdate = false; // as the options dialog applies it
    window.timerTick();
    QVERIFY(timer->isActive());

    // The second tick reaches the period. With regeneration off this run asks before replacing the
    // list, reports its end and opens the result, so both answers must be waiting before the tick.
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Yes);
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    window.timerTick();
    QCOMPARE(session.boxes.boxes().size(), 2);
    QVERIFY(session.boxes.boxes().at(0).question);
    QCOMPARE(session.boxes.boxes().at(1).icon, MessageBoxes::Icon::Information);
    QCOMPARE(session.starter.opened, QStringList {m_list});
    QVERIFY(!timer->isActive());

    // Switched on again: the timer stays off until the next start.
    window.state().AutoUpdate = true;
    // No answers are queued: with regeneration on again the run asks nothing, and the timer stays
    // off as in the "+-+" row of the state table.
    QTest::mouseClick(session.control<QPushButton>(u"Command1"_s), Qt::LeftButton);
    QVERIFY(!timer->isActive());
}

void TestRegeneration::periodNeverMatched_data()
{
    QTest::addColumn<QString>("period");
    // The period put in place after ten ticks; for zero and the negative value it is the same as
    // the stored one.
    QTest::addColumn<int>("lowered");
    QTest::addRow("lowered below the count") << u"60"_s << 5;
    QTest::addRow("zero") << u"0"_s << 0;
    QTest::addRow("negative") << u"-3"_s << -3;
}

void TestRegeneration::periodNeverMatched()
{
    QFETCH(QString, period);
    QFETCH(int, lowered);
    WindowSession session;
    Form1 &window = startRunning(session, period);
    // Ten ticks bring the count to 10, short of 60. A period of 5 is then already behind it, and
    // since a run needs the count to meet the period exactly, it is never reached.
    tick(window, 10);
    window.state().AutoUpdateTime = qint16(lowered);
    QFile::remove(m_list);
    tick(window, 200);
    QVERIFY(!listWritten());
    // 10 and 200 ticks add up to 210: without a match the count is never set back.
    QCOMPARE(window.state().ItsTheTime, qint16(210));
}

void TestRegeneration::countStopsAtLargestValue()
{
    WindowSession session;
    Form1 &window = startRunning(session, u"60"_s);
    window.state().ItsTheTime = 32766;
    // The first tick reaches 32767, the largest qint16, and the other two must leave it there
    // instead of wrapping to a negative number.
    tick(window, 3);
    QCOMPARE(window.state().ItsTheTime, qint16(32767));

    // A period of the largest value is still met, once.
    window.state().ItsTheTime = 32766;
    window.state().AutoUpdateTime = 32767;
    // The list made by hand is removed so that the check below sees only the timed run. The tick
    // takes the count from 32766 to 32767, which equals the period, and the run sets it back to 0.
    QFile::remove(m_list);
    window.timerTick();
    QVERIFY(listWritten());
    QCOMPARE(window.state().ItsTheTime, qint16(0));
}

void TestRegeneration::timedWriteFailureShowsInStatusBar()
{
    WindowSession session;
    Form1 &window = startRunning(session, u"1"_s);
    // The destination vanishes: the list cannot be written there any more.
    QVERIFY(QDir(m_out).removeRecursively());
    window.timerTick();

    // A timed run may fail with nobody at the screen, so the reason goes to the status bar and no
    // box is opened.
    const QString status = session.control<StatusBar>(u"StatusBar1"_s)->text();
    QVERIFY2(status.contains(m_out), qPrintable(status));
    QVERIFY(session.boxes.boxes().isEmpty());
    // The failure must not end regeneration, and the controls have to be usable again after the
    // run.
    QVERIFY(session.control<QTimer>(u"Timer1"_s)->isActive());
    QVERIFY(session.control<QLineEdit>(u"Text4"_s)->isEnabled());
    QVERIFY(session.control<QPushButton>(u"Command1"_s)->isEnabled());
    // The next period tries again and succeeds once the folder is back.
    QVERIFY(QDir().mkpath(m_out));
    window.timerTick();
    QVERIFY(listWritten());
    // A successful run clears the failure message and brings back the usual text.
    QCOMPARE(session.control<StatusBar>(u"StatusBar1"_s)->text(), u"Quillorn Build v1.50.1012"_s);
}

void TestRegeneration::timedFailureIsNotifiedUntilMended_data()
{
    // The language is the stored value, "0" or "1"; the other columns are texts expected in the
    // notices and in the tray icon's tip.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("failedTitle");
    QTest::addColumn<QString>("lastFailed");
    QTest::addColumn<QString>("mendedTitle");
    QTest::addColumn<QString>("next");
    QTest::addRow("English") << u"0"_s << u"The list could not be made"_s
                             << u"Last list failed at"_s << u"The list is made again"_s
                             << u"Next list at"_s;
    QTest::addRow("French") << u"1"_s << u"La liste n'a pas pu être faite"_s
                            << u"Dernière liste en échec à"_s << u"La liste est de nouveau faite"_s
                            << u"Prochaine liste à"_s;
}

void TestRegeneration::timedFailureIsNotifiedUntilMended()
{
    QFETCH(QString, language);
    QFETCH(QString, failedTitle);
    QFETCH(QString, lastFailed);
    QFETCH(QString, mendedTitle);
    QFETCH(QString, next);
    WindowSession session;
    // Written before startRunning(), which starts the window from the stored settings.
    session.settings().write(SettingKeys::Langue, language);
    Form1 &window = startRunning(session, u"2"_s);
    // The run by hand succeeded, so it gives no notice, but the tip already announces the next
    // list because the timer is on.
    QVERIFY(session.tray.notices.isEmpty());
    QVERIFY2(session.tray.tip.contains(next), qPrintable(session.tray.tip));

    // The list's path names a folder now: nothing can replace it.
    QVERIFY(QFile::remove(m_list));
    QVERIFY(QDir().mkpath(m_list));
    // Two ticks make one full period, so each pair below stands for exactly one timed run.
    tick(window, 2);
    QCOMPARE(session.tray.notices.size(), 1);
    // Held as a copy, so it does not depend on the list of notices, which grows further down.
    const FakeTrayIcon::Notice failed = session.tray.notices.constFirst();
    QCOMPARE(failed.title, failedTitle);
    QVERIFY(failed.failure);
    // The whole message, with the path and the reason the run gave.
    QCOMPARE(QString(failed.text).replace(u'\n', u' '),
             window.findChild<StatusBar *>(u"StatusBar1"_s)->text());
    QVERIFY2(failed.text.contains(m_list), qPrintable(failed.text));
    // The failure comes right after the program's name in the tip, and the next list is still
    // announced because the timer goes on.
    QVERIFY(session.tray.tip.startsWith(u"Quillorn v1.50.1012\n"_s + lastFailed));
    QVERIFY(session.tray.tip.contains(next));

    // Failing again is told again; the first good run says it is mended, once.
    tick(window, 2);
    QCOMPARE(session.tray.notices.size(), 2);
    // With the folder gone the path is free again, and the next run can write its file there.
    QVERIFY(QDir(m_list).removeRecursively());
    tick(window, 2);
    QCOMPARE(session.tray.notices.size(), 3);
    QCOMPARE(session.tray.notices.last().title, mendedTitle);
    QVERIFY(!session.tray.notices.last().failure);
    QVERIFY(session.tray.notices.last().text.contains(m_list));
    // A second good run adds no notice, so the count stays at three, and the failure is gone from
    // the tip.
    tick(window, 2);
    QCOMPARE(session.tray.notices.size(), 3);
    QVERIFY(!session.tray.tip.contains(lastFailed));

    // Once the timer stops, no next list is promised.
    window.state().AutoUpdate = false;
    // The list exists again, so this run by hand asks before replacing it and then reports its
    // end; it also stops the timer.
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Yes);
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    QTest::mouseClick(session.control<QPushButton>(u"Command1"_s), Qt::LeftButton);
    QVERIFY2(!session.tray.tip.contains(next), qPrintable(session.tray.tip));
}

void TestRegeneration::emptySourceWarnsEveryPeriod()
{
    WindowSession session;
    TickingBoxes boxes;
    session.settings().write(SettingKeys::AutoUpdate, u"Oui"_s);
    session.settings().write(SettingKeys::AutoUpdateTime, u"1"_s);
    // The session gets these boxes in place of its own, so the warnings are read from them.
    Form1 &window = session.start(&boxes);
    boxes.window = &window;
    session.chooseFolders(m_music + u"/Rock"_s, m_out);

    // The warning's minute passes while it is open: no second run inside it.
    QTest::mouseClick(session.control<QPushButton>(u"Command1"_s), Qt::LeftButton);
    // With a period of 1, a tick counted while the box is open would start another run and a
    // second warning; exactly one is expected.
    QCOMPARE(boxes.told, QStringList {u"No mp3 found"_s});
    // The tick inside the box left no minute behind, so the next period starts from zero.
    QCOMPARE(window.state().ItsTheTime, qint16(0));
    QVERIFY(session.control<QTimer>(u"Timer1"_s)->isActive());

    // From here on ticks no longer nest: each of the two starts a run of its own and adds one
    // warning, three in all.
    boxes.window = nullptr;
    tick(window, 2);
    QCOMPARE(boxes.told, (QStringList {u"No mp3 found"_s, u"No mp3 found"_s, u"No mp3 found"_s}));
    QVERIFY(!listWritten());
}

QTEST_MAIN(TestRegeneration)
#include "tst_regeneration.moc"
