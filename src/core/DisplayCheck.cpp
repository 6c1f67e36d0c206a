// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/DisplayCheck.h"

using namespace Qt::StringLiterals;

namespace DisplayCheck {

QString requestedPlatform(const QStringList &arguments, const QProcessEnvironment &environment)
{
    // Qt takes its own options with one dash or two, the value as the next argument.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == u"-platform"_s || arguments.at(i) == u"--platform"_s)
            return arguments.at(i + 1);
    }
    return environment.value(u"QT_QPA_PLATFORM"_s);
}

QString missingDisplay(const QString &platform, const QProcessEnvironment &environment)
{
    const bool x11 = !environment.value(u"DISPLAY"_s).isEmpty();
    const bool wayland = !environment.value(u"WAYLAND_DISPLAY"_s).isEmpty();
    // Qt's own choice on Linux is X11, or Wayland first in a Wayland session.
    const QStringList names = platform.trimmed().isEmpty()
        ? QStringList {u"xcb"_s, u"wayland"_s}
        : platform.split(u';', Qt::SkipEmptyParts);
    QStringList unset;
    for (const QString &entry : names) {
        // "name:option=value,…": the options do not change what is needed.
        const QString name = entry.section(u':', 0, 0).trimmed();
        if (name == u"xcb"_s) {
            if (x11)
                return {};
            unset.append(u"DISPLAY"_s);
        } else if (name.startsWith(u"wayland"_s)) {
            if (wayland)
                return {};
            unset.append(u"WAYLAND_DISPLAY"_s);
        } else if (!name.isEmpty()) {
            return {};
        }
    }
    unset.removeDuplicates();
    if (unset.size() == 2)
        return u"no display: neither DISPLAY nor WAYLAND_DISPLAY is set"_s;
    return u"no display: "_s + unset.value(0, u"DISPLAY"_s) + u" is not set (platform "_s
        + platform.trimmed() + u')';
}

} // namespace DisplayCheck
