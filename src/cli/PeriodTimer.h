// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

// A repeating period of any length: QTimer keeps its interval in an int of
// milliseconds (under 25 days), so a longer period is waited for in steps
// toward a 64-bit deadline.
class PeriodTimer final : public QObject
{
    Q_OBJECT

public:
    // The longest single wait handed to QTimer.
    static constexpr qint64 longestStepMs = 24 * 60 * 60 * 1000;

    explicit PeriodTimer(QObject *parent = nullptr);

    void start(qint64 periodMs);
    void stop() { m_step.stop(); }
    bool isActive() const { return m_step.isActive(); }
    qint64 periodMs() const { return m_periodMs; }
    // Until the next timeout; -1 when stopped.
    qint64 remainingMs() const { return isActive() ? m_deadline.remainingTime() : -1; }

Q_SIGNALS:
    void timeout();

private:
    void stepDone();
    void waitNextStep();

    QTimer m_step;
    QDeadlineTimer m_deadline;
    qint64 m_periodMs = 0;
};
