// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/controls/ProgramStarter.h"

#include "core/TextEditorLauncher.h"

void EditorStarter::openInEditor(const QString &path)
{
    // The run ignores whether the editor started.
    TextEditorLauncher::open(path);
}
