// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/controls/SystemTrayIcon.h"

#include "listing/ProgramInfo.h"

#include <QGuiApplication>
#include <QIcon>

#ifdef QUILLORN_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#endif

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

SystemTrayIcon::SystemTrayIcon(QObject *parent)
    : SystemTrayIcon(&SystemTrayIcon::notificationAreaPresent, 2s, parent)
{}

SystemTrayIcon::SystemTrayIcon(Probe probe, std::chrono::milliseconds interval, QObject *parent)
    : TrayIcon(parent)
    , m_probe(std::move(probe))
    , m_icon(this)
    , m_available(m_probe())
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, &SystemTrayIcon::activated);
    connect(&m_poll, &QTimer::timeout, this, &SystemTrayIcon::checkAvailability);
    m_poll.start(interval);
}

int SystemTrayIcon::messageNumber(QSystemTrayIcon::ActivationReason reason)
{
    // Qt reports an XEmbed click at the press and a StatusNotifierItem click
    // when the host says so; either stands for the release. An XEmbed double
    // click comes as Trigger then DoubleClick, the first of which shows the
    // window, as the first release of a double click would.
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return LeftButtonUp;
    case QSystemTrayIcon::DoubleClick:
        return LeftButtonDoubleClick;
    case QSystemTrayIcon::Context:
        return RightButtonUp;
    case QSystemTrayIcon::MiddleClick:
        return MiddleButtonUp;
    case QSystemTrayIcon::Unknown:
        break;
    }
    return 0;
}

bool SystemTrayIcon::notificationAreaPresent()
{
#ifdef QUILLORN_HAVE_DBUS
    // A StatusNotifierItem host, asked on the shared session connection:
    // Qt's own answer would open a bus connection of its own on every call.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(u"org.kde.StatusNotifierWatcher"_s).value())
        return true;
#endif
    // An XEmbed tray exists only on X11; asking Qt for one elsewhere (Wayland)
    // only gets a warning from its X11 code.
    if (!onX11())
        return false;
    // An XEmbed tray: Qt keeps the tray window it found and watches it, so
    // this costs a round trip to the X server only while there is none.
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool SystemTrayIcon::onX11()
{
    return QGuiApplication::platformName() == u"xcb"_s;
}

void SystemTrayIcon::add(const QIcon &icon, const QString &tip)
{
    m_icon.setIcon(icon);
    m_icon.setToolTip(tip);
    m_added = true;
    showWhereItCanBe();
}

void SystemTrayIcon::showWhereItCanBe()
{
    // Shown once: on X11 Qt docks it again itself when a tray appears or
    // restarts. Elsewhere only a StatusNotifierItem host can hold it, and
    // Qt's X11 code would only warn: shown once there is one.
    if (m_added && (onX11() || m_available))
        m_icon.show();
}

void SystemTrayIcon::remove()
{
    m_added = false;
    m_icon.hide();
}

void SystemTrayIcon::setTip(const QString &tip)
{
    m_icon.setToolTip(tip);
}

void SystemTrayIcon::notify(const QString &title, const QString &text, bool failure)
{
    if (!notifyThroughService(title, text, failure))
        m_icon.showMessage(title, text,
                           failure ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information,
                           failure ? 0 : 10000);
}

bool SystemTrayIcon::notifyThroughService(const QString &title, const QString &text, bool failure)
{
#ifdef QUILLORN_HAVE_DBUS
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // A StatusNotifierItem's messages already go to the service through Qt.
    if (bus.interface()->isServiceRegistered(u"org.kde.StatusNotifierWatcher"_s).value()
        || !bus.interface()->isServiceRegistered(u"org.freedesktop.Notifications"_s).value())
        return false;
    const auto method = [](const QString &name) {
        return QDBusMessage::createMethodCall(u"org.freedesktop.Notifications"_s,
                                              u"/org/freedesktop/Notifications"_s,
                                              u"org.freedesktop.Notifications"_s, name);
    };
    // A service that reads markup in the body would take a path's "&" or
    // "<" for it.
    const QDBusMessage capabilities = bus.call(method(u"GetCapabilities"_s), QDBus::Block, 2000);
    const bool markup = capabilities.type() == QDBusMessage::ReplyMessage
        && !capabilities.arguments().isEmpty()
        && capabilities.arguments().constFirst().toStringList().contains(u"body-markup"_s);
    QDBusMessage call = method(u"Notify"_s);
    // A failure stays until it is seen (urgency critical, no timeout).
    const QVariantMap hints {{u"urgency"_s, QVariant::fromValue(uchar(failure ? 2 : 1))},
                             {u"desktop-entry"_s, QGuiApplication::desktopFileName()}};
    call << QString(ProgramInfo::programName) << uint(0)
         << (failure ? u"dialog-warning"_s : u"dialog-information"_s) << title
         << (markup ? text.toHtmlEscaped() : text) << QStringList() << hints
         << (failure ? 0 : 10000);
    // Not waited for: the service answers with an id nobody needs.
    return bus.send(call);
#else
    Q_UNUSED(title);
    Q_UNUSED(text);
    Q_UNUSED(failure);
    return false;
#endif
}

void SystemTrayIcon::checkAvailability()
{
    const bool available = m_probe();
    if (available == m_available)
        return;
    m_available = available;
    if (available && !m_icon.isVisible())
        showWhereItCanBe();
    Q_EMIT availabilityChanged(available);
}

void SystemTrayIcon::activated(QSystemTrayIcon::ActivationReason reason)
{
    const int number = messageNumber(reason);
    if (number == 0)
        return;
    // Posted, as the shell posts its message: the window's handler may quit,
    // and removing the icon deletes the XEmbed widget whose mouse handler
    // sent this activation.
    QMetaObject::invokeMethod(
        this, [this, number] { Q_EMIT message(number); }, Qt::QueuedConnection);
}
