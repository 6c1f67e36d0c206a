// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gui/mainwindow/LiveRun.h"
#include "gui/mainwindow/RunNotices.h"
#include "gui/options/OptionsHost.h"
#include "listing/ListViews.h"
#include "listing/MainFormState.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class DirListBox;
class DriveListBox;
class FileListBox;
class Form2;
class Form3;
class HiddenListBox;
class MessageBoxes;
class MountWatch;
class ProgramStarter;
class QAction;
class QGroupBox;
class QLineEdit;
class QMimeData;
class QMenu;
class QPushButton;
class QTimer;
class SettingsStore;
class StatusBar;
class TrayIcon;
class frmOptions;

// The main window, the program's start-up window and the owner of the one
// shared state. The list run and the walk work through its controls
// (ListViews); the options dialog reaches it through OptionsHost. Controls
// and menus keep their historical names, as members and as object names
// (tests find them by those); each is declared below with its meaning. Its
// icon in the notification area is tray's.
class Form1 final : public QMainWindow, public ListViews, public OptionsHost
{
    Q_OBJECT

public:
    // Loads the window: the start-up sequence runs here, and the options
    // dialog and the About window are left loaded but hidden. Show it next.
    Form1(SettingsStore &store, MessageBoxes &messages, ProgramStarter &starter, TrayIcon &tray,
          QWidget *parent = nullptr);
    ~Form1() override;

    // Command1's click: one list run.
    void makeList();
    // Timer1's tick: one minute counted; the list is made when the period is due.
    void timerTick();
    // A mouse event on the notification-area icon, as its message number.
    void trayMessage(int number);
    // The last message number trayMessage() was given, handled or dropped.
    int lastTrayMessage() const { return m_trayMessage; }
    // A list run is under way.
    bool isRunning() const { return m_running; }
    // For tests: called with every status text a run sets, before the window
    // takes its turn; a test slows a run or acts in the middle of one with it.
    void setStatusHook(std::function<void(const QString &)> hook)
    {
        m_statusHook = std::move(hook);
    }

    // OptionsHost
    MainFormState &state() override { return m_state; }
    SettingsStore &store() override { return m_store; }
    void setListName(const QString &name) override;
    void relabelWindows(bool french) override;

    // ListViews
    FolderView &sourceFolders() override;
    const FileView &sourceFiles() const override;
    StackList &stack() override;
    QString destinationFolder() const override;
    QByteArray nativeDestinationFolder() const override;
    QString listName() const override;
    QString pageTitle() override;
    void setNameBoxEnabled(bool enabled) override;
    void setListButtonEnabled(bool enabled) override;
    void setTimerEnabled(bool enabled) override;
    void setStatusText(const QString &text) override;
    bool showsEntryNow() const override;
    void showMessage(ListMessage kind, const QString &text) override;
    bool askOverwrite(const QString &text) override;
    QDateTime now() const override;
    void openInEditor(const QString &listPath) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    // A folder dragged from a file manager onto a side shows it there.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void setAccessibleNames(bool french);
    // The folders of the last list made, where they are still there.
    void showRememberedFolders();
    void rememberFolders();
    // F5: the drives and both folder lists, and the files, read again.
    void rereadFolders();
    // The folder a drop carries, or none.
    static QString droppedFolder(const QMimeData *data);
    void connectHandlers();
    void startUp();
    void centre();
    void addTrayIcon();
    void removeTrayIcon();
    void trayAvailabilityChanged(bool available);
    // mnuHide is offered while the window is shown and an icon could bring
    // it back.
    void updateHideItem();
    // A run ended: an unattended failure, or the run that mends it, is told
    // beside the icon, and the icon's tip says it.
    void noteRun(const RunOutcome &outcome);
    void updateTrayTip();
    // When the timer makes the next list; none while it is off or its
    // period can no longer be met.
    std::optional<QDateTime> nextTimedRun() const;
    bool isFrench() const { return m_state.QUOlangue == 1; }

    frmOptions *optionsDialog();
    void showWindow(QWidget *window);
    void hideWindow();
    void quit();
    // Unloads Form3, Form2 and frmOptions, in that order.
    void unloadWindows();
    // After a run: what happened during it and waited (a quit, a disk
    // mounted or unmounted) is carried out.
    void afterRun();
    // A disk was mounted or unmounted: the folder lists leave folders that
    // are gone, and the drive lists show the volumes mounted now.
    void mountsChanged();

    SettingsStore &m_store;
    MessageBoxes &m_messages;
    ProgramStarter &m_starter;
    TrayIcon &m_tray;
    MainFormState m_state;

    QGroupBox *Frame1 = nullptr; // the source side, "Source"
    DriveListBox *Drive1 = nullptr; // the source's drive (mounted volume)
    DirListBox *Dir1 = nullptr; // the source folder, walked by the list run
    FileListBox *File1 = nullptr; // the source folder's MP3 files, following Dir1
    QGroupBox *Frame2 = nullptr; // the destination side, "Target"
    DriveListBox *Drive2 = nullptr; // the destination's drive
    DirListBox *Dir2 = nullptr; // the destination folder, where the list goes
    QLineEdit *Text4 = nullptr; // the list's file name
    QPushButton *Command1 = nullptr; // "Make the list !": one list run
    StatusBar *StatusBar1 = nullptr; // the program's name, or the entry being written
    HiddenListBox *List1 = nullptr; // the walk's stack, never seen
    QTimer *Timer1 = nullptr; // one tick a minute for regeneration

    QMenu *mnuFile = nullptr; // the File menu, also the tray icon's menu
    QAction *mnuHide = nullptr; // hides the window behind the tray icon
    QAction *mnuOptions = nullptr; // opens the options dialog
    QAction *rereadAction = nullptr; // reads the folder lists again
    QAction *openPageAction = nullptr; // opens the HTML list last made in the browser
    QAction *mnuSep01 = nullptr; // the separator above Quit
    QAction *mnuQuit = nullptr; // ends the program
    QMenu *mnuWhat = nullptr; // the "?" menu
    QAction *mnuAbout = nullptr; // opens the About window Form2
    QAction *sepeuh = nullptr; // the separator between About and the credits
    QAction *mnuTavo = nullptr; // "[Tavo]": opens the credits window Form3

    QPointer<frmOptions> m_options; // the options dialog, loaded hidden at start-up
    QPointer<Form2> m_about; // the About window, loaded hidden to take its texts
    QPointer<Form3> m_credits; // the credits window, while it is open
    // A run is under way: ticks are dropped, not stacked, and the icon's
    // menu stays shut.
    bool m_running = false;
    // The window stays alive during a run; input to it is dropped.
    LiveRun m_live;
    // Quit or the close box during a run: the run ends first, then the program.
    bool m_quitAfterRun = false;
    // The options dialog is being loaded only to read the page title: the
    // name typed in Text4 stays.
    bool m_keepListName = false;
    std::function<void(const QString &)> m_statusHook;
    MountWatch *m_mounts = nullptr;
    bool m_mountsChanged = false; // during a run, seen to after it
    // An icon event's action is under way (above all its pop-up menu):
    // further events are dropped, not queued.
    bool m_trayBusy = false;
    int m_trayMessage = 0;
    // Hidden through mnuHide, until the icon shows the window again.
    bool m_hiddenToTray = false;
    RunNotices m_notices;
    QString m_lastPage; // the HTML list last made, for openPageAction
};
