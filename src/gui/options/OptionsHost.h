// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QString;
class SettingsStore;
struct MainFormState;

// What the options dialog reaches of the main window: the shared state, the
// store, the destination name box, and the relabelling of the main window
// and the About window (which creates the About window hidden when missing).
class OptionsHost
{
public:
    virtual ~OptionsHost() = default;
    virtual MainFormState &state() = 0;
    virtual SettingsStore &store() = 0;
    virtual void setListName(const QString &name) = 0; // Form1.Text4
    virtual void relabelWindows(bool french) = 0; // Form1 and Form2 texts
};
