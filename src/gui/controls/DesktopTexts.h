// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The texts of what the desktop program adds around its classic windows:
// notifications of unattended runs, the icon's tip, the extra menu items,
// the names a screen reader reads and the editor's fall-backs. In English
// and French, chosen by the interface language as the windows' captions are.
namespace DesktopTexts {

struct Texts
{
    // Notifications of runs made while regeneration is on.
    QString runFailedTitle; // the list could not be made
    QString runMendedTitle; // it is made again after a failure
    QString runMendedBody; // before the list's path
    // The icon's tip, below the program's name.
    QString lastRunWritten; // before the time
    QString lastRunFailed; // before the time
    QString nextRun; // before the time
    // File menu.
    QString openPage; // opens the HTML list in the browser
    QString reread; // reads the folder lists again
    // Accessible names of the controls that show no caption of their own.
    QString sourceDrive;
    QString sourceFolders;
    QString sourceFiles;
    QString targetDrive;
    QString targetFolders;
    QString listName;
    QString status;
    // No program could show the list: before its path.
    QString noEditor;
};

Texts texts(bool french);

} // namespace DesktopTexts
