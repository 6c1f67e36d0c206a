// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Starts a program on a finished list, without waiting for it.
class ProgramStarter
{
public:
    virtual ~ProgramStarter() = default;
    // False when no program could be started.
    virtual bool openInEditor(const QString &path) = 0;
    // The desktop's program for the file's type (a page: the browser).
    virtual bool openWithDesktop(const QString &path) = 0;
};

// The desktop's plain-text editor (TextEditorLauncher).
class EditorStarter final : public ProgramStarter
{
public:
    bool openInEditor(const QString &path) override;
    bool openWithDesktop(const QString &path) override;
};
