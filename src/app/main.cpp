#include "gui/controls/MessageBoxes.h"
#include "gui/controls/ProgramStarter.h"
#include "gui/controls/SystemTrayIcon.h"
#include "gui/mainwindow/Form1.h"
#include "listing/ProgramInfo.h"
#include "resources/QuillornResources.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Answered before the window system is reached, so it works without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("quillorn %s\n", ProgramInfo::version.data());
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("OSK"));
    QApplication::setApplicationName(QStringLiteral("quillorn"));
    QApplication::setApplicationVersion(ProgramInfo::version);
    // Lets a Wayland compositor or a task bar find the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.quillorn"));
    QApplication::setWindowIcon(QuillornResources::windowIcon());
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
    window.show();
    return app.exec();
}
