// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <csignal>
#include <initializer_list>
#include <utility>
#include <vector>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP turned into signals of the event loop, so that
// a run in progress is never cut short: the request is seen once it returns.
// SIGINT and SIGTERM stop; SIGHUP asks for a reload, as service managers
// send it, and a terminal closed under the program sends it too.
class ServiceSignals final : public QObject
{
    Q_OBJECT

public:
    // Only the signals given are caught; a one-shot run catches SIGHUP
    // alone, so that a reload sent to it lets it finish its list.
    explicit ServiceSignals(std::initializer_list<int> signals = {SIGINT, SIGTERM, SIGHUP},
                            QObject *parent = nullptr);
    ~ServiceSignals() override;

    // Whether a hangup came: the terminal may be gone.
    bool hungUp() const { return m_hungUp; }

Q_SIGNALS:
    // name: "SIGINT" or "SIGTERM", for the log.
    void stopRequested(const QString &name);
    void reloadRequested();

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
    // The signals caught, with what they did before.
    std::vector<std::pair<int, struct sigaction>> m_handled;
    bool m_hungUp = false;
};
