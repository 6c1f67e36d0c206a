#include "ProgramStarter.h"

#include <TextEditorLauncher.h>

void EditorStarter::openInEditor(const QString &path)
{
    // The run ignores whether the editor started.
    TextEditorLauncher::open(path);
}
