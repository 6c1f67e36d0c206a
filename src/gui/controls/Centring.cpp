// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/controls/Centring.h"

#include "gui/controls/Twips.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// The frame as the window system tells it now: QWidget::frameGeometry()
// keeps what it learnt at the first show, before the frame came.
QMargins frame(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

bool framed(const QWidget *window)
{
    return !frame(window).isNull();
}

void place(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen)
        window->move(Twips::centredTopLeft(screen->geometry(),
                                           window->size().grownBy(frame(window)), window));
}

// Waits for the window manager's frame around a window centred without it.
// The frame comes with no event of its own (the frame's corner stays where
// it was put, so the window does not even move): it is looked for a few
// times a second once the window is shown.
class FrameWatch final : public QObject
{
public:
    explicit FrameWatch(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(name());
        window->installEventFilter(this);
        m_poll.setInterval(50);
        connect(&m_poll, &QTimer::timeout, this, &FrameWatch::look);
    }

    static QString name() { return QStringLiteral("centringFrameWatch"); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            m_looks = 0;
            m_poll.start();
        }
        return false;
    }

private:
    void look()
    {
        if (m_window->isVisible() && framed(m_window)) {
            place(m_window);
            deleteLater();
            m_poll.stop();
            return;
        }
        // A desktop without a window manager never frames it.
        if (++m_looks >= 60)
            m_poll.stop();
    }

    QWidget *m_window;
    QTimer m_poll;
    int m_looks = 0;
};

} // namespace

namespace Centring {

void centreOnScreen(QWidget *window)
{
    place(window);
    if (!framed(window)
        && !window->findChild<QObject *>(FrameWatch::name(), Qt::FindDirectChildrenOnly))
        new FrameWatch(window);
}

} // namespace Centring
