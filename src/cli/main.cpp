#include "cli/ArgumentText.h"
#include "cli/CliApp.h"

#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("OSK"));
    QCoreApplication::setApplicationName(QStringLiteral("quillorn-list"));

    QTextStream out(stdout);
    QTextStream err(stderr);
    const SettingsStore store;
    CliApp cli(out, err, store);
    cli.setErrorIsTerminal(::isatty(STDERR_FILENO) == 1);
    // The arguments' own bytes: Qt's list decodes them, and a path that is
    // not UTF-8 would come out as another path.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(ArgumentText::fromBytes(QByteArray(argv[i])));
    return cli.run(arguments);
}
