// SPDX-License-Identifier: GPL-3.0-or-later
// Shows one window of the options dialog or the information windows, in one
// language, and saves a picture of the screen around it: the way to look
// for cut captions with the fonts of the machine. screenshots.sh runs it
// for every page and window under Xvfb.
#include "gui/options/FakeOptionsHost.h"

#include "gui/infowindows/Form2.h"
#include "gui/infowindows/Form3.h"
#include "gui/options/frmOptions.h"
#include "listing/ProgramInfo.h"
#include "listing/format/Texts.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QTabBar>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// Says once when a window has been exposed on the screen and painted there.
class PaintWatch final : public QObject
{
    Q_OBJECT

public:
    explicit PaintWatch(QWidget *window)
        : m_window(window)
    {
        window->installEventFilter(this);
    }

Q_SIGNALS:
    void painted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_done && watched == m_window && event->type() == QEvent::Paint
            && m_window->windowHandle() && m_window->windowHandle()->isExposed()) {
            m_done = true;
            // Sent after this paint event and the backing store's flush to the server.
            QMetaObject::invokeMethod(this, &PaintWatch::painted, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget *const m_window;
    bool m_done = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    if (args.size() != 4 || !QStringList {u"en"_s, u"fr"_s}.contains(args[2])) {
        QTextStream(stderr)
            << "usage: quillorn-window-shots "
               "options1|options2|options3|options3-refused|options4|about|credits en|fr out.png\n";
        return 2;
    }
    const QString what = args[1];
    const bool french = args[2] == u"fr"_s;

    // Everything on, so that every control of the pages shows.
    FakeOptionsHost host;
    MainFormState &state = host.state();
    state.HTMLsupply = true;
    state.TitleHtml = ProgramInfo::shortName;
    state.DownAllow = true;
    state.BaseUrl = Texts::baseUrlPlaceholder(french);
    state.AutoUpdate = true;
    state.AutoUpdateTime = 60;
    state.SHOWtime = true;
    state.RUNnote = true;
    state.LISTINGtype = 2;
    state.Details = true;
    state.Playlist = true;
    state.JsonIndex = true;

    QWidget *window = nullptr;
    if (what.startsWith(u"options"_s)) {
        auto *dialog = new frmOptions(host);
        dialog->selectLanguage(french ? 1 : 0);
        dialog->findChild<QTabBar *>()->setCurrentIndex(what.mid(7, 1).toInt() - 1);
        if (what.endsWith(u"-refused"_s)) {
            dialog->findChild<QLineEdit *>(u"Text2"_s)->setText(u"1h"_s);
            dialog->ApplyOptions();
        }
        window = dialog;
    } else if (what == u"about"_s) {
        auto *about = new Form2;
        about->setTexts(Texts::about(french));
        window = about;
    } else if (what == u"credits"_s) {
        window = new Form3;
    } else {
        QTextStream(stderr) << "unknown window " << what << '\n';
        return 2;
    }
    // The picture is taken once the window has been painted on the screen,
    // not after a fixed time: a server still loading its fonts, or a window
    // manager still framing the window, made the first one black.
    PaintWatch watch(window);
    QObject::connect(&watch, &PaintWatch::painted, &app, [&] {
        // The window manager draws its frame as a separate client.
        QTimer::singleShot(300, &app, [&] {
            const QRect area = window->frameGeometry().adjusted(-12, -12, 12, 12);
            window->screen()
                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                .save(args[3]);
            app.quit();
        });
    });
    window->show();
    // A window that never shows would keep the script waiting for ever.
    QTimer::singleShot(30000, &app, [&] {
        QTextStream(stderr) << "the window was not painted within 30 seconds\n";
        app.exit(1);
    });
    return app.exec();
}

#include "WindowShots.moc"
