// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliOptions.h"
#include "cli/PeriodTimer.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

// The period of --every, past what QTimer's int of milliseconds holds.
class TestPeriodTimer final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void longPeriodsAreArmed_data();
    void longPeriodsAreArmed();
    void shortPeriodRepeats();
};

void TestPeriodTimer::longPeriodsAreArmed_data()
{
    QTest::addColumn<int>("minutes");
    // 35792 * 60000 = 2147520000 ms, 36353 more than an int holds; 35791 minutes would still fit.
    QTest::addRow("just past an int of ms") << 35792;
    QTest::addRow("100000 minutes") << 100000;
    QTest::addRow("the longest") << CliOptions::longestEveryMinutes;
}

void TestPeriodTimer::longPeriodsAreArmed()
{
    QFETCH(int, minutes);
    PeriodTimer timer;
    QSignalSpy timeouts(&timer, &PeriodTimer::timeout);
    // Widened before multiplying, as the product of two ints would overflow in each row.
    const qint64 period = qint64(minutes) * 60000;
    timer.start(period);
    QVERIFY(timer.isActive());
    QCOMPARE(timer.periodMs(), period);
    // Counted in full, not wrapped around nor cut to 25 days.
    QVERIFY(timer.remainingMs() > period - 60000);
    QVERIFY(timer.remainingMs() <= period);
    // In the first row this leaves about 36 s of slack since the start, tighter than the minute
    // allowed above.
    QVERIFY(period <= std::numeric_limits<int>::max()
            || timer.remainingMs() > qint64(std::numeric_limits<int>::max()));
    // The wait runs the event loop, so a period cut to a few milliseconds would show up as a
    // timeout.
    QTest::qWait(50);
    QCOMPARE(timeouts.count(), 0);
    timer.stop();
    QVERIFY(!timer.isActive());
    QCOMPARE(timer.remainingMs(), -1);
}

void TestPeriodTimer::shortPeriodRepeats()
{
    PeriodTimer timer;
    QSignalSpy timeouts(&timer, &PeriodTimer::timeout);
    timer.start(20);
    // Three timeouts from one start() show that the timer rearms itself; they need about 60 ms,
    // and the rest is slack for a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(timeouts.count() >= 3, 5000);
    QVERIFY(timer.isActive());
}

QTEST_GUILESS_MAIN(TestPeriodTimer)
#include "tst_periodtimer.moc"
