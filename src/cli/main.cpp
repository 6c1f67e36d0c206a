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
    return cli.run(QCoreApplication::arguments().mid(1));
}
