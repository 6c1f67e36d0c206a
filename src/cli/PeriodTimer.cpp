// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/PeriodTimer.h"

#include <algorithm>

PeriodTimer::PeriodTimer(QObject *parent)
    : QObject(parent)
{
    m_step.setSingleShot(true);
    connect(&m_step, &QTimer::timeout, this, &PeriodTimer::stepDone);
}

void PeriodTimer::start(qint64 periodMs)
{
    m_periodMs = std::max<qint64>(periodMs, 1);
    m_deadline.setRemainingTime(m_periodMs);
    waitNextStep();
}

void PeriodTimer::waitNextStep()
{
    m_step.start(int(std::clamp<qint64>(m_deadline.remainingTime(), 0, longestStepMs)));
}

void PeriodTimer::stepDone()
{
    if (!m_deadline.hasExpired()) {
        waitNextStep();
        return;
    }
    // The next period counts from this one's end, as a repeating timer's
    // would, unless the run took longer than a period.
    const qint64 next = m_deadline.deadline() + m_periodMs;
    m_deadline.setDeadline(next);
    if (m_deadline.hasExpired())
        m_deadline.setRemainingTime(m_periodMs);
    waitNextStep();
    Q_EMIT timeout();
}
