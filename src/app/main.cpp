// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/DisplayCheck.h"
#include "core/StandardStreams.h"
#include "gui/controls/MessageBoxes.h"
#include "gui/controls/ProgramStarter.h"
#include "gui/controls/SystemTrayIcon.h"
#include "gui/mainwindow/Form1.h"
#include "listing/ProgramInfo.h"
#include "resources/QuillornResources.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QThread>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char headlessHint[] = "quillorn-list is the headless companion (quillorn-list --help)";

const char usage[] = "Usage: quillorn [--help] [--version] [Qt options such as -platform NAME]\n"
                     "Writes an index of the MP3 files of a folder tree, from a window.\n"
                     "\n"
                     "  --help     print this help and exit\n"
                     "  --version  print the version and exit\n"
                     "\n"
                     "In the window: Enter makes the list, F5 reads the folders again,\n"
                     "Ctrl+, opens the options, F1 the About window, Ctrl+Q quits.\n"
                     "A folder dropped on the Source or Target side is shown there.\n"
                     "For lists made without a window: quillorn-list --help\n";

// A display that is named but cannot be opened is found only by Qt's
// platform plugin, which then ends the process with an abort and a page
// about plugins: the fatal message becomes one line and exit status 1, as
// a missing display does.
void startupMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        const QString display = qEnvironmentVariable("DISPLAY");
        if (text.contains(QLatin1StringView("platform plugin")) && !display.isEmpty())
            std::fprintf(stderr, "quillorn: cannot open the display %s; %s\n",
                         display.toLocal8Bit().constData(), headlessHint);
        else
            std::fprintf(stderr, "quillorn: %s\n",
                         text.section(u'\n', 0, 0).toLocal8Bit().constData());
        std::_Exit(1);
    }
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
}

// A test hook, set by no user: while the file that QUILLORN_TEST_SLOW_WHILE
// names exists, each entry a list run writes takes 25 ms more, the window
// alive meanwhile. A test looks at a run in progress, sends it input, or
// closes the window during it, with no race against the run's end; once it
// removes the file the run goes on at full speed.
void slowRunsWhileFileExists(Form1 &window)
{
    const QString path = qEnvironmentVariable("QUILLORN_TEST_SLOW_WHILE");
    if (path.isEmpty())
        return;
    window.setStatusHook([path](const QString &) {
        const QDeadlineTimer entry(25);
        while (!entry.hasExpired() && QFileInfo::exists(path)) {
            // As the run's own steps do: the window repaints, input to it is dropped.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(5);
        }
    });
}

// A test hook, set by no user: QUILLORN_TEST_FONT_POINTS gives the face's
// size, as a desktop's font setting would, for pictures of the windows with
// larger faces where no desktop settings are read (Xvfb).
void faceSizeForTests()
{
    bool ok = false;
    const int points = qEnvironmentVariableIntValue("QUILLORN_TEST_FONT_POINTS", &ok);
    if (!ok || points <= 0)
        return;
    QFont face = QApplication::font();
    face.setPointSize(points);
    QApplication::setFont(face);
}

} // namespace

int main(int argc, char *argv[])
{
    StandardStreams::holdClosedDescriptors();
    // Answered before the window system is reached, so it works without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("quillorn %s\n", ProgramInfo::version.data());
            return StandardStreams::closeAtExit("quillorn", 0, 1);
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return StandardStreams::closeAtExit("quillorn", 0, 1);
        }
    }

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString missing = DisplayCheck::missingDisplay(
        DisplayCheck::requestedPlatform(arguments, environment), environment);
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "quillorn: %s; %s\n", missing.toLocal8Bit().constData(), headlessHint);
        return 1;
    }

    qInstallMessageHandler(startupMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(nullptr);
    QApplication::setOrganizationName(QStringLiteral("OSK"));
    QApplication::setApplicationName(QStringLiteral("quillorn"));
    QApplication::setApplicationVersion(ProgramInfo::version);
    // Lets a Wayland compositor or a task bar find the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.quillorn"));
    QApplication::setWindowIcon(QuillornResources::windowIcon());
    faceSizeForTests();
    // Hiding the main window into the notification area must not end the
    // program when another window closes; Form1 ends it itself.
    QApplication::setQuitOnLastWindowClosed(false);
    // The buttons of the message boxes speak the system's language, as the
    // platform's own boxes do; the program's texts follow its own setting.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    SettingsStore store;
    ModalMessageBoxes messages;
    EditorStarter starter;
    SystemTrayIcon tray;
    Form1 window(store, messages, starter, tray);
    slowRunsWhileFileExists(window);
    window.show();
    return app.exec();
}
