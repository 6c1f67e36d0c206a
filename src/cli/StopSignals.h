// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <vector>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP turned into a signal of the event loop, so that
// a run in progress is never cut short: the request is seen once it returns.
// SIGHUP is a stop like the others: a terminal closed under the program, or
// a service manager's reload, must not leave half a list behind.
class StopSignals final : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    // Whether one of the requests was a hangup: the terminal may be gone.
    bool hungUp() const { return m_hungUp; }

Q_SIGNALS:
    void stopRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
    std::vector<int> m_handled;
    bool m_hungUp = false;
};
