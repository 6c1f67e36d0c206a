// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Opens a file in the desktop's plain-text editor, without waiting: the
// application associated with text/plain, else xdg-open.
// The path is always one argument, never handed to a shell.
namespace TextEditorLauncher {

bool open(const QString &path);

// The command of a desktop entry's Exec line for one file, field codes
// expanded as freedesktop.org's desktop entry rules say. Empty when unusable.
QStringList commandForExec(const QString &exec, const QString &path);

// The Exec line of the desktop entry with that id, searched in the XDG data folders.
QString execOfDesktopEntry(const QString &desktopId);

} // namespace TextEditorLauncher
