// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

namespace StandardStreams {

void holdClosedDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free number: this one, as the lower ones are open.
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held != fd && held >= 0)
            ::close(held);
    }
}

int closeAtExit(const char *program, int status, int failureStatus, bool stderrMayBeGone,
                const QString &knownReason)
{
    bool failed = false;

    // A closed stdout that nothing was written to is no error: a program
    // started with >&- that prints nothing succeeds.
    const bool pending = ::__fpending(stdout) != 0;
    const bool failedBefore = std::ferror(stdout) != 0;
    errno = 0;
    const bool closeFailed = std::fclose(stdout) != 0;
    if (failedBefore || (closeFailed && (pending || errno != EBADF))) {
        const QString reason = closeFailed && errno != 0
            ? QString::fromLocal8Bit(std::strerror(errno))
            : knownReason;
        if (reason.isEmpty())
            std::fprintf(stderr, "%s: write error\n", program);
        else
            std::fprintf(stderr, "%s: write error: %s\n", program,
                         reason.toLocal8Bit().constData());
        failed = true;
    }

    if ((std::fflush(stderr) != 0 || std::ferror(stderr) != 0) && !stderrMayBeGone)
        failed = true;

    return failed && status == 0 ? failureStatus : status;
}

} // namespace StandardStreams
