// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <QProcessEnvironment>

// Opens a file in the desktop's plain-text editor, without waiting: the
// application associated with text/plain, in the desktop's terminal when
// its entry asks for one, else xdg-open. False when nothing could be
// started. The path is always one argument, never handed to a shell.
namespace TextEditorLauncher {

bool open(const QString &path);

// What a desktop entry says of the program it starts.
struct DesktopEntry
{
    QString exec; // the Exec line, its value escapes undone
    bool terminal = false; // Terminal=true: a program without a window of its own
};

// The entry with that id, searched in the XDG data folders; an empty exec
// when there is none.
DesktopEntry desktopEntry(const QString &desktopId);

// The command run inside the desktop's terminal: $TERMINAL when set, else
// Debian's x-terminal-emulator, each given the command after -e. Empty when
// there is no terminal.
QStringList inTerminal(const QStringList &command, const QProcessEnvironment &environment);

// The command of a desktop entry's Exec line for one file, field codes
// expanded as freedesktop.org's desktop entry rules say. Empty when unusable.
QStringList commandForExec(const QString &exec, const QString &path);

// The Exec line of the desktop entry with that id, searched in the XDG data folders.
QString execOfDesktopEntry(const QString &desktopId);

} // namespace TextEditorLauncher
