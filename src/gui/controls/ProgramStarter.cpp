// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/controls/ProgramStarter.h"

#include "core/TextEditorLauncher.h"

bool EditorStarter::openInEditor(const QString &path)
{
    return TextEditorLauncher::open(path);
}
