// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Whether the desktop program can reach a display, decided before Qt loads
// its platform plugin: without one, Qt ends the process with an abort and a
// page about plugins instead of saying what is missing.
namespace DisplayCheck {

// The platform Qt will try: the -platform argument, else QT_QPA_PLATFORM,
// else empty for Qt's own choice.
QString requestedPlatform(const QStringList &arguments, const QProcessEnvironment &environment);

// Empty when one of the platforms can start (a window system's display is
// named, or the platform needs none, like offscreen or minimal); else why not.
QString missingDisplay(const QString &platform, const QProcessEnvironment &environment);

} // namespace DisplayCheck
