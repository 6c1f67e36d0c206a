#include <Form1.h>
#include <MessageBoxes.h>
#include <ProgramInfo.h>
#include <ProgramStarter.h>
#include <QuillornResources.h>
#include <SettingsStore.h>

#include <QApplication>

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
    QApplication::setWindowIcon(QuillornResources::windowIcon());
    // Hiding the main window into the notification area must not end the
    // program when another window closes; Form1 ends it itself.
    QApplication::setQuitOnLastWindowClosed(false);

    SettingsStore store;
    ModalMessageBoxes messages;
    EditorStarter starter;
    Form1 window(store, messages, starter);
    window.show();
    return app.exec();
}
