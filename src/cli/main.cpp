// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ArgumentText.h"
#include "cli/CliApp.h"
#include "cli/ServiceLog.h"

#include "core/StandardStreams.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QProcessEnvironment>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    StandardStreams::holdClosedDescriptors();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("OSK"));
    QCoreApplication::setApplicationName(QStringLiteral("quillorn-list"));

    QTextStream out(stdout);
    QTextStream err(stderr);
    const SettingsStore store;
    CliApp cli(out, err, store);
    cli.setErrorIsTerminal(::isatty(STDERR_FILENO) == 1);
    cli.setErrorIsJournal(
        ServiceLog::isJournal(QProcessEnvironment::systemEnvironment(), STDERR_FILENO));
    // The arguments' own bytes: Qt's list decodes them, and a path that is
    // not UTF-8 would come out as another path.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(ArgumentText::fromBytes(QByteArray(argv[i])));
    const int status = cli.run(arguments);
    out.flush();
    err.flush();
    // The stream's file keeps the reason of a failed write; the C library's
    // error number of it is gone by the time stdout is closed.
    const auto *file = qobject_cast<const QFileDevice *>(out.device());
    const QString reason
        = file && file->error() != QFileDevice::NoError ? file->errorString() : QString();
    return StandardStreams::closeAtExit("quillorn-list", status, CliApp::WriteFailed, cli.hungUp(),
                                        reason);
}
