#pragma once

#include <Form1.h>
#include <MessageBoxes.h>
#include <ProgramStarter.h>
#include <SettingsStore.h>

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Records the lists it was asked to open; never starts a program.
class RecordingStarter final : public ProgramStarter
{
public:
    void openInEditor(const QString &path) override { opened.append(path); }
    QStringList opened;
};

// One start of the program over a settings file of its own in a temporary
// folder, never the user's: write values into settings() first, then
// start(). Message boxes are answered through boxes.setNextAnswer().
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

private:
    QTemporaryDir m_tmp;
    QString m_settingsFile;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<Form1> m_window;
};
