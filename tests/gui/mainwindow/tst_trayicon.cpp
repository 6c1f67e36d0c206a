// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestTree.h"
#include "support/WindowSession.h"

#include "gui/infowindows/Form2.h"
#include "gui/options/frmOptions.h"
#include "listing/ProgramInfo.h"

#include <QApplication>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Watches mnuFile: each time it pops up, notes what it offers, runs
// `during` while it is open, then closes it after whatever `during` posted.
class MenuWatch final : public QObject
{
public:
    // The menu is not owned and must outlive the watch. `during` is captured by value, because the
    // parameter is gone long before the menu opens.
    explicit MenuWatch(QMenu *menu, std::function<void()> during = {})
        : m_menu(menu)
    {
        connect(menu, &QMenu::aboutToShow, this, [this, during] {
            // aboutToShow is emitted before the menu is on screen, so the work waits for a zero
            // timer that fires in the menu's own event loop. Done at once, it would find the menu
            // still invisible, and `openWhenRun` would stay false.
            QTimer::singleShot(0, this, [this, during] {
                ++opened;
                openWhenRun = m_menu->isVisible();
                // The list describes the latest opening only, while `opened` goes on counting.
                offered.clear();
                for (const QAction *action : m_menu->actions()) {
                    // actions() also returns hidden entries, and these are skipped because the
                    // user would not see them.
                    if (action->isVisible())
                        offered.append(action->isSeparator() ? u"-"_s : action->text());
                }
                if (during)
                    during();
                // Events posted in one thread arrive in the order in which they were posted, so
                // what `during` posted is delivered while the menu is still open. Hiding the menu
                // then ends its event loop, and the signal that opened it can return to the test.
                QMetaObject::invokeMethod(m_menu, &QWidget::hide, Qt::QueuedConnection);
            });
        });
    }

    int opened = 0;
    bool openWhenRun = false;
    QStringList offered;

private:
    QMenu *m_menu;
};

// Boxes that, while one of them is open, get an icon event.
class BoxesWithTrayEvent final : public MessageBoxes
{
public:
    // The icon is held by reference and belongs to the session, so it must outlive these boxes.
    explicit BoxesWithTrayEvent(TrayIcon &tray)
        : m_tray(tray)
    {}
    // The event is emitted from inside the call, at the moment when the run is waiting for its box
    // to be answered.
    void tell(QWidget *, Icon, const QString &) override
    {
        Q_EMIT m_tray.message(TrayIcon::LeftButtonUp);
    }
    // Answers yes after the event, so a question about replacing a list does not end the run.
    bool ask(QWidget *, const QString &) override
    {
        Q_EMIT m_tray.message(TrayIcon::LeftButtonUp);
        return true;
    }

private:
    TrayIcon &m_tray;
};

// One step of a hide and show story, and what the user then finds.
struct Step
{
    // The action is carried out first, then the two expectations below are checked against the
    // window and the Hide entry.
    QString action; // "mnuHide", "click" (514), "tray gone", "tray back", "" (look only)
    bool shown = true;
    bool hideOffered = true;
};
using Steps = QList<Step>;

} // namespace

// Needed for the Steps column of hideAndShow_data(). It stands outside the unnamed namespace
// because it specialises a Qt template.
Q_DECLARE_METATYPE(Steps)

// The notification-area icon as the main window sees it: added at start-up
// with its tip, its messages decoded, events dropped while one is acted on,
// hiding only where the icon can bring the window back, removed at every
// kind of close.
class TestTrayIcon final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void addedAtStartUp_data();
    void addedAtStartUp();
    void decoding_data();
    void decoding();
    void leftClickBringsTheWindowForward();
    void minimisedWindowIsShownAgain_data();
    void minimisedWindowIsShownAgain();
    void eventsDroppedWhileBusy_data();
    void eventsDroppedWhileBusy();
    void hideAndShow_data();
    void hideAndShow();
    // Last: a close ends the program's event loops.
    void removedAtEveryClose_data();
    void removedAtEveryClose();

private:
    static Form1 &startShown(WindowSession &session);
};

void TestTrayIcon::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

Form1 &TestTrayIcon::startShown(WindowSession &session)
{
    Form1 &window = session.start();
    window.show();
    // This only warns, because QVERIFY leaves with a bare return and cannot be used in a function
    // that returns a reference. The caller's own checks decide whether the test passes.
    if (!QTest::qWaitForWindowExposed(&window))
        qWarning("the window was not exposed");
    return window;
}

void TestTrayIcon::addedAtStartUp_data()
{
    QTest::addColumn<QString>("langue");
    QTest::addColumn<bool>("trayThere");
    QTest::addRow("English") << u"0"_s << true;
    QTest::addRow("French") << u"1"_s << true;
    // Qt docks it as soon as a tray appears.
    QTest::addRow("no notification area yet") << u"0"_s << false;
}

void TestTrayIcon::addedAtStartUp()
{
    QFETCH(QString, langue);
    QFETCH(bool, trayThere);
    WindowSession session;
    session.settings().write(SettingKeys::Langue, langue);
    // Set before start(), so the window loads without a notification area. The icon must be added
    // all the same, exactly once.
    session.tray.available = trayThere;
    Form1 &window = session.start();
    QVERIFY(session.tray.added);
    QCOMPARE(session.tray.tip, ProgramInfo::shortName);
    QVERIFY(!session.tray.icon.isNull());
    // QIcon has no comparison operator. Equal cache keys show that the notification area got the
    // very icon the window uses.
    QCOMPARE(session.tray.icon.cacheKey(), window.windowIcon().cacheKey());

    // The other language: the tip stays, and the icon is never added again.
    window.findChild<frmOptions *>()->selectLanguage(langue == u"1"_s ? 0 : 1);
    QCOMPARE(session.tray.adds, 1);
    QCOMPARE(session.tray.tip, ProgramInfo::shortName);
}

void TestTrayIcon::decoding_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("shownAfter");
    QTest::addColumn<QStringList>("menu"); // what the pop-up menu offered; empty: none popped up

    // The entry for opening the page is missing from both lists, since it stays hidden until an
    // HTML list has been made and MenuWatch skips what is hidden.
    const QStringList all {u"&Hide window"_s, u"&Options"_s, u"-"_s, u"&Quit"_s};
    const QStringList whileHidden {u"&Options"_s, u"-"_s, u"&Quit"_s};
    QTest::addRow("514 left release, hidden") << 514 << true << true << QStringList {};
    QTest::addRow("514 left release, shown") << 514 << false << true << QStringList {};
    QTest::addRow("517 right release, shown") << 517 << false << true << all;
    // A right release opens the menu without bringing the window back. As the window is already
    // hidden, the Hide entry is not offered.
    QTest::addRow("517 right release, hidden") << 517 << true << false << whileHidden;
    // These numbers must neither show the window nor open the menu. The row after the loop sends
    // 515 to a shown window as well, which must not hide it.
    for (const int nothing : {515, 512, 513, 516, 520, 0})
        QTest::addRow("%d, hidden", nothing) << nothing << true << false << QStringList {};
    QTest::addRow("515 double click, shown") << 515 << false << true << QStringList {};
}

void TestTrayIcon::decoding()
{
    QFETCH(int, number);
    QFETCH(bool, hidden);
    QFETCH(bool, shownAfter);
    QFETCH(QStringList, menu);
    WindowSession session;
    Form1 &window = startShown(session);
    // The watch has to be connected before the message is emitted. The menu opens and closes
    // within that emission, so the results can be read directly after it.
    MenuWatch watch(session.control<QMenu>(u"mnuFile"_s));
    if (hidden)
        session.control<QAction>(u"mnuHide"_s)->trigger();
    QCOMPARE(window.isVisible(), !hidden);

    Q_EMIT session.tray.message(number);
    // The window records the number even when it does nothing with it, which shows that the event
    // arrived and was not acted on.
    QCOMPARE(window.lastTrayMessage(), number);
    QCOMPARE(window.isVisible(), shownAfter);
    // The Hide entry follows the window: it is offered while the window is shown and withdrawn
    // while it is hidden.
    QCOMPARE(session.control<QAction>(u"mnuHide"_s)->isVisible(), shownAfter);
    QCOMPARE(watch.opened, menu.isEmpty() ? 0 : 1);
    QVERIFY(watch.openWhenRun || menu.isEmpty());
    QCOMPARE(watch.offered, menu);
}

void TestTrayIcon::leftClickBringsTheWindowForward()
{
    WindowSession session;
    Form1 &window = startShown(session);
    session.control<QAction>(u"mnuAbout"_s)->trigger();
    auto *about = window.findChild<Form2 *>();
    QVERIFY(about && about->isVisible());
    QApplication::setActiveWindow(about);
    // Activation passes through the event loop, so the check is repeated until it holds or times
    // out. The About window must really be in front first, or the click would prove nothing.
    QTRY_COMPARE(QApplication::activeWindow(), about);

    Q_EMIT session.tray.message(TrayIcon::LeftButtonUp);
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    QVERIFY(about->isVisible());
}

void TestTrayIcon::minimisedWindowIsShownAgain_data()
{
    QTest::addColumn<bool>("hiddenToo");
    QTest::addRow("minimised") << false;
    QTest::addRow("minimised, then hidden") << true;
}

void TestTrayIcon::minimisedWindowIsShownAgain()
{
    QFETCH(bool, hiddenToo);
    WindowSession session;
    Form1 &window = startShown(session);
    // Adding the flag keeps the other window states. Qt still counts a minimised window as
    // visible, so the test has to check isMinimized() after the click and not only isVisible().
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    QVERIFY(window.isMinimized());
    if (hiddenToo) {
        session.control<QAction>(u"mnuHide"_s)->trigger();
        QVERIFY(!window.isVisible());
    }

    Q_EMIT session.tray.message(TrayIcon::LeftButtonUp);
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Offscreen, a window shown anew is not made active; tests/e2e sees it
    // under a real window manager.
    if (!hiddenToo)
        QTRY_COMPARE(QApplication::activeWindow(), &window);
}

void TestTrayIcon::eventsDroppedWhileBusy_data()
{
    QTest::addColumn<QString>("during");
    QTest::addRow("the pop-up menu") << u"menu"_s;
    QTest::addRow("a message box of a list run") << u"run"_s;
}

void TestTrayIcon::eventsDroppedWhileBusy()
{
    QFETCH(QString, during);
    WindowSession session;
    BoxesWithTrayEvent boxes(session.tray);
    Form1 &window = session.start(&boxes);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window starts hidden so that a left release which got through would give itself away by
    // showing it.
    session.control<QAction>(u"mnuHide"_s)->trigger();
    QVERIFY(!window.isVisible());

    if (during == u"menu"_s) {
        // Posted while the menu is open, as the icon posts it: a left
        // release that would show the window.
        MenuWatch watch(session.control<QMenu>(u"mnuFile"_s), [&session] {
            // Queued, so it is delivered by the open menu's event loop. MenuWatch posts its own
            // hide after calling this function: the left release comes first, the closing second.
            QMetaObject::invokeMethod(
                &session.tray, [&session] { Q_EMIT session.tray.message(TrayIcon::LeftButtonUp); },
                Qt::QueuedConnection);
        });
        Q_EMIT session.tray.message(TrayIcon::RightButtonUp);
        QCOMPARE(watch.opened, 1);
        QVERIFY(watch.openWhenRun);
        // The number was recorded although the window did not react, so the event did reach it
        // while the menu was open.
        QCOMPARE(window.lastTrayMessage(), int(TrayIcon::LeftButtonUp));
    } else {
        // An empty source folder with type 0: the run warns, and the box
        // gets a left release.
        const QString empty = session.folder(u"empty"_s);
        session.chooseFolders(empty, empty);
        // Called directly because the window with its button is hidden. The warning about the
        // empty folder goes through `boxes`, which emits the left release in the middle of the
        // run.
        window.makeList();
        QCOMPARE(window.lastTrayMessage(), int(TrayIcon::LeftButtonUp));
    }
    // Dropped, not queued.
    QCoreApplication::processEvents();
    QVERIFY(!window.isVisible());

    // Afterwards the icon works again.
    Q_EMIT session.tray.message(TrayIcon::LeftButtonUp);
    QVERIFY(window.isVisible());
}

void TestTrayIcon::hideAndShow_data()
{
    QTest::addColumn<bool>("trayAtStart");
    QTest::addColumn<Steps>("steps");
    QTest::addRow("hidden and shown again, twice") << true
                                                   << Steps {{u""_s, true, true},
                                                             {u"mnuHide"_s, false, false},
                                                             {u"click"_s, true, true},
                                                             {u"mnuHide"_s, false, false},
                                                             {u"click"_s, true, true}};
    // Each step reads action, shown, hideOffered. Without a notification area the Hide entry is
    // withdrawn, and triggering it anyway leaves the window shown. Once the area is back, the
    // entry returns and hiding works.
    QTest::addRow("no notification area at start-up") << false
                                                      << Steps {{u""_s, true, false},
                                                                {u"mnuHide"_s, true, false},
                                                                {u"tray back"_s, true, true},
                                                                {u"mnuHide"_s, false, false},
                                                                {u"click"_s, true, true}};
    QTest::addRow("the notification area goes while shown") << true
                                                            << Steps {{u"tray gone"_s, true, false},
                                                                      {u"mnuHide"_s, true, false},
                                                                      {u"tray back"_s, true, true}};
    // When the area disappears while the window is hidden, the window must come back by itself, as
    // there is no icon left to click.
    QTest::addRow("the notification area goes while hidden")
        << true
        << Steps {{u"mnuHide"_s, false, false},
                  {u"tray gone"_s, true, false},
                  {u"tray back"_s, true, true},
                  {u"mnuHide"_s, false, false}};
}

void TestTrayIcon::hideAndShow()
{
    QFETCH(bool, trayAtStart);
    QFETCH(Steps, steps);
    WindowSession session;
    session.tray.available = trayAtStart;
    Form1 &window = startShown(session);
    auto *hide = session.control<QAction>(u"mnuHide"_s);
    for (const Step &step : std::as_const(steps)) {
        if (step.action == u"mnuHide"_s)
            hide->trigger();
        else if (step.action == u"click"_s)
            Q_EMIT session.tray.message(TrayIcon::LeftButtonUp);
        else if (!step.action.isEmpty())
            session.tray.setAvailable(step.action == u"tray back"_s);
        // Names the step in the failure message, since several steps of one row share the same two
        // checks. An empty action gives just "after ".
        const QByteArray where = "after " + step.action.toUtf8();
        QVERIFY2(window.isVisible() == step.shown, where.constData());
        QVERIFY2(hide->isVisible() == step.hideOffered, where.constData());
    }
}

void TestTrayIcon::removedAtEveryClose_data()
{
    QTest::addColumn<QString>("how");
    // First: the menu's own event loop has to run.
    QTest::addRow("Quit from the icon's menu, hidden") << u"icon menu"_s;
    QTest::addRow("close box, shown") << u"close"_s;
    QTest::addRow("mnuQuit, shown") << u"mnuQuit"_s;
}

void TestTrayIcon::removedAtEveryClose()
{
    QFETCH(QString, how);
    WindowSession session;
    Form1 &window = startShown(session);
    QVERIFY(session.tray.added);
    if (how == u"icon menu"_s) {
        session.control<QAction>(u"mnuHide"_s)->trigger();
        auto *mnuFile = session.control<QMenu>(u"mnuFile"_s);
        // The access key of "&Quit", typed into the open menu.
        MenuWatch watch(mnuFile, [mnuFile] { QTest::keyClick(mnuFile, Qt::Key_Q); });
        Q_EMIT session.tray.message(TrayIcon::RightButtonUp);
        QCOMPARE(watch.opened, 1);
    } else if (how == u"mnuQuit"_s) {
        session.control<QAction>(u"mnuQuit"_s)->trigger();
    } else {
        window.close();
    }
    QVERIFY(!session.tray.added);
    QVERIFY(!window.isVisible());
}

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
