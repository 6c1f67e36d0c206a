// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/controls/MessageBoxes.h"
#include "gui/controls/ProgramStarter.h"
#include "gui/controls/TrayIcon.h"
#include "gui/mainwindow/Form1.h"
#include "settings/SettingsStore.h"

#include <QIcon>

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Records the lists it was asked to open; never starts a program, and says
// it did when starts is set.
class RecordingStarter final : public ProgramStarter
{
public:
    bool openInEditor(const QString &path) override
    {
        opened.append(path);
        return starts;
    }
    bool openWithDesktop(const QString &path) override
    {
        shown.append(path);
        return starts;
    }
    QStringList opened;
    QStringList shown; // given to the desktop's program for its type
    bool starts = true;
};

// The notification area as a test sets it: there or not, and the icon
// put into it. Its messages are sent by the test itself.
class FakeTrayIcon final : public TrayIcon
{
    Q_OBJECT

public:
    bool isAvailable() const override { return available; }
    void add(const QIcon &icon, const QString &tip) override
    {
        ++adds;
        added = true;
        this->icon = icon;
        this->tip = tip;
    }
    void remove() override { added = false; }
    void setTip(const QString &tip) override { this->tip = tip; }
    void notify(const QString &title, const QString &text, bool failure) override
    {
        notices.append({title, text, failure});
    }

    // The notification area appears or goes away.
    void setAvailable(bool on)
    {
        available = on;
        Q_EMIT availabilityChanged(on);
    }

    bool available = true;
    bool added = false;
    int adds = 0;
    QIcon icon;
    QString tip;
    struct Notice
    {
        QString title;
        QString text;
        bool failure = false;
    };
    QVector<Notice> notices;
};

// Types text into widget key by key, as a user would; QTest::keyClicks
// takes ASCII alone.
void typeKeys(QWidget *widget, const QString &text);

// One start of the program over a settings file of its own in a temporary
// folder, never the user's: write values into settings() first, then
// start(). Message boxes are answered through boxes.setNextAnswer(); the
// notification area is tray.
class WindowSession final
{
public:
    WindowSession();
    ~WindowSession();

    SettingsStore &settings() { return *m_store; }
    QString settingsFile() const { return m_settingsFile; }
    // A folder inside the session's temporary folder, made when missing.
    QString folder(const QString &name) const;

    // Loads Form1: the start-up sequence runs. Boxes go to messages when
    // given, else to boxes.
    Form1 &start(MessageBoxes *messages = nullptr);
    Form1 &window() { return *m_window; }
    // Both folder lists set to these folders, as the user would.
    void chooseFolders(const QString &source, const QString &destination);

    template<typename T>
    T *control(const QString &name) const
    {
        return m_window->findChild<T *>(name);
    }

    ModalMessageBoxes boxes;
    RecordingStarter starter;
    FakeTrayIcon tray;

private:
    QTemporaryDir m_tmp;
    QString m_settingsFile;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<Form1> m_window;
};
