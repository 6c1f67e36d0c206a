// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/controls/SystemTrayIcon.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

// The icon over QSystemTrayIcon: Qt's activations as message numbers, sent
// later from the event loop; the notification area's comings and goings.
class TestTrayIcon final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void activationsArrivePosted_data();
    void activationsArrivePosted();
    void availabilityChangesAreTold();
    void pollNoticesAChange();
    void addShowsIconAndTip();
};

void TestTrayIcon::activationsArrivePosted_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<QList<int>>("messages");
    QTest::addRow("click") << QSystemTrayIcon::Trigger << QList<int> {514};
    QTest::addRow("right click") << QSystemTrayIcon::Context << QList<int> {517};
    QTest::addRow("double click") << QSystemTrayIcon::DoubleClick << QList<int> {515};
    QTest::addRow("middle click") << QSystemTrayIcon::MiddleClick << QList<int> {520};
    QTest::addRow("unknown") << QSystemTrayIcon::Unknown << QList<int> {};
}

void TestTrayIcon::activationsArrivePosted()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(QList<int>, messages);
    SystemTrayIcon tray([] { return false; }, 1h);
    QSignalSpy spy(&tray, &TrayIcon::message);
    auto *qtIcon = tray.findChild<QSystemTrayIcon *>();
    QVERIFY(qtIcon);

    Q_EMIT qtIcon->activated(reason);
    // Not from inside Qt's own handler, which the window's action may delete.
    QCOMPARE(spy.count(), 0);
    QCoreApplication::processEvents();
    QList<int> seen;
    for (const QList<QVariant> &call : std::as_const(spy))
        seen.append(call.at(0).toInt());
    QCOMPARE(seen, messages);
}

void TestTrayIcon::availabilityChangesAreTold()
{
    bool present = false;
    SystemTrayIcon tray([&present] { return present; }, 1h);
    QVERIFY(!tray.isAvailable());
    QSignalSpy spy(&tray, &TrayIcon::availabilityChanged);

    QList<bool> told;
    for (const bool now : {false, true, true, false, true}) {
        present = now;
        tray.checkAvailability();
        QCOMPARE(tray.isAvailable(), now);
    }
    for (const QList<QVariant> &call : std::as_const(spy))
        told.append(call.at(0).toBool());
    QCOMPARE(told, (QList<bool> {true, false, true}));
}

void TestTrayIcon::pollNoticesAChange()
{
    bool present = true;
    SystemTrayIcon tray([&present] { return present; }, 10ms);
    QVERIFY(tray.isAvailable());
    QSignalSpy spy(&tray, &TrayIcon::availabilityChanged);
    present = false;
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
}

// What add() and remove() ask of Qt's icon. That the icon docks in a real
// notification area, shows its picture and goes at the end is for
// tests/e2e/tray.sh, under Xvfb with trayer.
void TestTrayIcon::addShowsIconAndTip()
{
    SystemTrayIcon tray([] { return true; }, 1h);
    QVERIFY(tray.isAvailable());
    QPixmap picture(16, 16);
    picture.fill(Qt::darkGreen);
    tray.add(QIcon(picture), u"Quillorn v1.50.1012"_s);
    auto *qtIcon = tray.findChild<QSystemTrayIcon *>();
    QVERIFY(qtIcon);
    QVERIFY(qtIcon->isVisible());
    QVERIFY(!qtIcon->icon().isNull());
    QCOMPARE(qtIcon->toolTip(), u"Quillorn v1.50.1012"_s);
    tray.remove();
    QVERIFY(!qtIcon->isVisible());
}

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
