// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ChildProcess.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

void endsWithTest(QProcess &process, const std::function<void()> &also)
{
    const pid_t test = ::getpid();
    process.setChildProcessModifier([test, also] {
        // Tied to the thread that starts the process: the test's main thread.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have ended between the fork and the line above.
        if (::getppid() != test)
            ::_exit(127);
        if (also)
            also();
    });
}
