// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QIcon;

// The desktop's notification area, holding the program's one icon. Mouse
// events on the icon come back as the classic mouse message numbers, and a
// notification area that comes or goes is told, so that the window never
// hides where nothing could bring it back.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    // The messages the window acts on; every other number does nothing.
    enum Message : int {
        LeftButtonUp = 514,
        LeftButtonDoubleClick = 515,
        RightButtonUp = 517,
        MiddleButtonUp = 520,
    };

    using QObject::QObject;

    // A notification area is there to hold the icon, as last seen.
    virtual bool isAvailable() const = 0;
    // Puts the icon with its tip into the notification area, or takes it
    // away. The icon stays until removed, also over a notification area
    // that restarts.
    virtual void add(const QIcon &icon, const QString &tip) = 0;
    virtual void remove() = 0;
    // A new tip for the icon that is there.
    virtual void setTip(const QString &tip) = 0;
    // A notification beside the icon, a warning when failure is set: how
    // unattended runs are told while nobody looks at the window.
    virtual void notify(const QString &title, const QString &text, bool failure) = 0;

Q_SIGNALS:
    // A mouse event on the icon, as its message number.
    void message(int number);
    // The notification area appeared or went away.
    void availabilityChanged(bool available);
};
