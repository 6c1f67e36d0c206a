// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/controls/ProgramStarter.h"

#include "core/TextEditorLauncher.h"

#include <QDesktopServices>
#include <QUrl>

bool EditorStarter::openInEditor(const QString &path)
{
    return TextEditorLauncher::open(path);
}

bool EditorStarter::openWithDesktop(const QString &path)
{
    // Made from a local path, not parsed as a URL, so a "#" or "?" in a name stays part of it.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
