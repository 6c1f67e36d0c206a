// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ServiceSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The write end of the pipe is the only state a signal handler may touch.
int pipeFds[2] = {-1, -1};

// The signal's number is the byte written, so that the loop knows which.
void onSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
}

} // namespace

ServiceSignals::ServiceSignals(std::initializer_list<int> signals, QObject *parent)
    : QObject(parent)
{
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : signals) {
        // A signal ignored from the start stays ignored: nohup asked for
        // the program to outlive its terminal.
        struct sigaction before = {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
        m_handled.emplace_back(signal, before);
    }

    m_notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ServiceSignals::readPending);
}

ServiceSignals::~ServiceSignals()
{
    for (const auto &[signal, before] : m_handled)
        ::sigaction(signal, &before, nullptr);
    if (pipeFds[0] >= 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        pipeFds[0] = pipeFds[1] = -1;
    }
}

void ServiceSignals::readPending()
{
    // Several hangups between two runs make one reload; a stop among them wins.
    bool reload = false;
    QString stop;
    char buffer[16];
    ssize_t count = 0;
    while ((count = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            if (buffer[i] == char(SIGHUP))
                reload = m_hungUp = true;
            else if (stop.isEmpty())
                stop = buffer[i] == char(SIGINT) ? u"SIGINT"_s : u"SIGTERM"_s;
        }
    }
    if (!stop.isEmpty())
        Q_EMIT stopRequested(stop);
    else if (reload)
        Q_EMIT reloadRequested();
}
