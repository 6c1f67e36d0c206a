// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/controls/TrayIcon.h"

#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <functional>

// The icon as a QSystemTrayIcon: an XEmbed tray or a StatusNotifierItem
// host. No context menu is given to Qt: the window pops its own menu on a
// right-button message, so that the menu is open for as long as the
// window's handler runs.
//
// Notifications go where the desktop shows them: through Qt where the icon
// is a StatusNotifierItem (Qt hands them to the notification service), to
// that service directly where the icon is an XEmbed one and a service is
// there, else as Qt's own balloon beside the icon.
//
// Qt tells no change of the notification area, so it is asked again on a
// slow timer; the answer is cheap (see notificationAreaPresent()).
class SystemTrayIcon final : public TrayIcon
{
    Q_OBJECT

public:
    using Probe = std::function<bool()>;

    explicit SystemTrayIcon(QObject *parent = nullptr);
    // For tests: probe stands for the desktop, asked every interval.
    SystemTrayIcon(Probe probe, std::chrono::milliseconds interval, QObject *parent = nullptr);

    // The message number of one of Qt's activations; 0 for none.
    static int messageNumber(QSystemTrayIcon::ActivationReason reason);
    // Whether the desktop has a notification area now.
    static bool notificationAreaPresent();

    bool isAvailable() const override { return m_available; }
    void add(const QIcon &icon, const QString &tip) override;
    void remove() override;
    void setTip(const QString &tip) override;
    void notify(const QString &title, const QString &text, bool failure) override;

    // Asks the probe now; tells a change.
    void checkAvailability();

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    // Sent to the desktop's notification service itself; false when that is
    // not the way (see above).
    static bool notifyThroughService(const QString &title, const QString &text, bool failure);
    static bool onX11();
    void showWhereItCanBe();

    Probe m_probe;
    QSystemTrayIcon m_icon;
    QTimer m_poll;
    bool m_available = false;
    bool m_added = false; // between add() and remove()
};
