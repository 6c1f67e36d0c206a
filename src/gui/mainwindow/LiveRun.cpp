// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/mainwindow/LiveRun.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

LiveRun::LiveRun(QWidget &window, std::chrono::milliseconds interval)
    : m_window(window)
    , m_interval(interval.count())
{}

LiveRun::~LiveRun()
{
    end();
}

void LiveRun::begin()
{
    if (m_active)
        return;
    m_active = true;
    qApp->installEventFilter(this);
    m_clock.start();
}

void LiveRun::end()
{
    if (!m_active)
        return;
    m_active = false;
    qApp->removeEventFilter(this);
}

void LiveRun::pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Counted from the end: however long the window took, the run gets the
    // whole interval to itself.
    m_clock.start();
}

bool LiveRun::isUserInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool LiveRun::eventFilter(QObject *watched, QEvent *event)
{
    if (m_paused > 0 || !isUserInput(event))
        return false;
    // A shortcut goes to an action, which belongs to no window: every one of
    // the program's shortcuts belongs to a window the run guards.
    if (event->type() == QEvent::Shortcut || isOwnedWindow(watched))
        return true;
    return false;
}

bool LiveRun::isOwnedWindow(const QObject *receiver) const
{
    const QWidget *widget = nullptr;
    if (receiver->isWidgetType()) {
        widget = static_cast<const QWidget *>(receiver);
    } else if (const auto *window = qobject_cast<const QWindow *>(receiver)) {
        // Qt hands input to a widget's window first; its widget decides.
        for (const QWidget *top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() == window) {
                widget = top;
                break;
            }
        }
    }
    // Up through the windows that own each other: a dialog or a menu of
    // the window is the window's.
    for (; widget; widget = widget->parentWidget()) {
        if (widget == &m_window)
            return true;
    }
    return false;
}
