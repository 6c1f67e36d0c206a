// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the desktop window as a benchmark: the same list run as
// quillorn-list, but through Form1's own controls, offscreen.
//   quillorn-bench-window run SOURCE DEST   one list (type 2, HTML, links); prints its seconds
//   quillorn-bench-window startup           exits as soon as the window is on screen
// Both programs get the same options from a store of their own in DEST's folder.

#include "gui/controls/DirListBox.h"
#include "gui/controls/MessageBoxes.h"
#include "gui/controls/ProgramStarter.h"
#include "gui/controls/SystemTrayIcon.h"
#include "gui/mainwindow/Form1.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

class SilentBoxes final : public MessageBoxes
{
public:
    void tell(QWidget *, Icon, const QString &) override {}
    bool ask(QWidget *, const QString &) override { return true; }
};

class NoStarter final : public ProgramStarter
{
public:
    bool openInEditor(const QString &) override { return true; }
    bool openWithDesktop(const QString &) override { return true; }
};

// Reports the first time the window is painted on the screen.
class ShownWatcher final : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    bool m_done = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTemporaryDir settings;
    SettingsStore store(settings.filePath(QStringLiteral("OSK.conf")));
    store.write(SettingKeys::ListingType, QStringLiteral("2"));
    store.write(SettingKeys::HTML, QStringLiteral("Oui"));
    store.write(SettingKeys::TitleHTML, QStringLiteral("Title"));
    store.write(SettingKeys::DownAllow, QStringLiteral("Oui"));
    store.write(SettingKeys::BaseUrl, QStringLiteral("http://example/"));
    store.write(SettingKeys::RunNote, QStringLiteral("Non"));

    SilentBoxes boxes;
    NoStarter starter;
    SystemTrayIcon tray;
    Form1 window(store, boxes, starter, tray);

    if (args.value(1) == QLatin1StringView("startup")) {
        ShownWatcher watcher;
        window.installEventFilter(&watcher);
        window.show();
        return app.exec();
    }
    if (args.value(1) != QLatin1StringView("run") || args.size() != 4) {
        std::fprintf(stderr, "usage: quillorn-bench-window run SOURCE DEST | startup\n");
        return 2;
    }
    window.show();
    window.findChild<DirListBox *>(QStringLiteral("Dir1"))->setPath(args.at(2));
    window.findChild<DirListBox *>(QStringLiteral("Dir2"))->setPath(args.at(3));
    QElapsedTimer clock;
    clock.start();
    window.makeList();
    std::printf("%.3f\n", clock.nsecsElapsed() / 1e9);
    return 0;
}
