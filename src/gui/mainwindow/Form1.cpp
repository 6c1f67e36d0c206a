// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/mainwindow/Form1.h"

#include "gui/mainwindow/Regeneration.h"

#include "gui/controls/Centring.h"
#include "gui/controls/DesktopTexts.h"
#include "gui/controls/DirListBox.h"
#include "gui/controls/DriveListBox.h"
#include "gui/controls/FileListBox.h"
#include "gui/controls/HiddenListBox.h"
#include "gui/controls/MessageBoxes.h"
#include "gui/controls/ProgramStarter.h"
#include "gui/controls/StatusBar.h"
#include "gui/controls/TrayIcon.h"
#include "gui/controls/Twips.h"
#include "gui/controls/Volumes.h"
#include "gui/infowindows/Form2.h"
#include "gui/infowindows/Form3.h"
#include "gui/options/frmOptions.h"
#include "listing/ListRun.h"
#include "listing/ProgramInfo.h"
#include "listing/details/DetailsCache.h"
#include "listing/format/Texts.h"
#include "listing/names/DiskName.h"
#include "resources/QuillornResources.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Names a control and puts it at its place and size, given in twips.
template<typename Control>
Control *place(Control *control, const QString &name, int left, int top, int width, int height)
{
    control->setObjectName(name);
    control->setGeometry(Twips::rect(left, top, width, height, control));
    return control;
}

// A caption with an access key: "&" before its first letter, unless it has
// one already.
QString withAccessKey(const QString &text)
{
    if (text.contains(u'&'))
        return text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isLetter())
            return text.left(i) + u'&' + text.mid(i);
    }
    return u'&' + text;
}

} // namespace

Form1::Form1(SettingsStore &store, MessageBoxes &messages, ProgramStarter &starter, TrayIcon &tray,
             QWidget *parent)
    : QMainWindow(parent)
    , m_store(store)
    , m_messages(messages)
    , m_starter(starter)
    , m_tray(tray)
    , m_live(*this, 80ms)
{
    setObjectName(u"Form1"_s);
    setWindowTitle(ProgramInfo::programName);
    // Its own icon, which is also the one in the notification area.
    setWindowIcon(QuillornResources::windowIcon());
    // A tool window has no taskbar button; fixed size, and no minimise or
    // maximise box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    buildControls();
    buildMenus();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connectHandlers();
    startUp();
}

Form1::~Form1()
{
    // The other windows reach this one while they go: let them go first.
    unloadWindows();
    // The icon lives no longer than its window.
    removeTrayIcon();
}

void Form1::buildControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(u"client"_s);
    client->setFixedSize(Twips::size(7830, 5340, this));
    setCentralWidget(client);

    // Created with the French texts; start-up applies the stored language.
    const Texts::MainWindowTexts fr = Texts::mainWindow(true);
    Frame1 = place(new QGroupBox(fr.source, client), u"Frame1"_s, 120, 120, 4935, 4695);
    Drive1 = place(new DriveListBox(Frame1), u"Drive1"_s, 120, 240, 2295, 315);
    Dir1 = place(new DirListBox(Frame1), u"Dir1"_s, 120, 600, 2295, 3915);
    File1 = place(new FileListBox(Frame1), u"File1"_s, 2520, 240, 2295, 4380);
    File1->setPattern(u"*.mp3"_s);
    File1->setNativePath(Dir1->nativePath());

    Frame2 = place(new QGroupBox(fr.target, client), u"Frame2"_s, 5160, 120, 2535, 4215);
    Drive2 = place(new DriveListBox(Frame2), u"Drive2"_s, 120, 240, 2295, 315);
    Dir2 = place(new DirListBox(Frame2), u"Dir2"_s, 120, 600, 2295, 3240);
    Text4 = place(new QLineEdit(u"mp3.txt"_s, Frame2), u"Text4"_s, 120, 3840, 2295, 285);
    Text4->setMaxLength(255);

    Command1 = place(new QPushButton(fr.makeList, client), u"Command1"_s, 5160, 4440, 2535, 375);
    // Enter on the focused button presses it, as Space does.
    Command1->setAutoDefault(true);
    StatusBar1 = place(new StatusBar(client), u"StatusBar1"_s, 0, 4965, 7830, 375);
    StatusBar1->setText(ProgramInfo::buildName);
    // Below the client area: the walk's stack is never seen.
    List1 = place(new HiddenListBox(client), u"List1"_s, 3240, 5880, 135, 255);

    setAcceptDrops(true);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(60000);
}

void Form1::buildMenus()
{
    const Texts::MainWindowTexts fr = Texts::mainWindow(true);
    const DesktopTexts::Texts extra = DesktopTexts::texts(true);
    mnuFile = menuBar()->addMenu(withAccessKey(fr.file));
    mnuFile->setObjectName(u"mnuFile"_s);
    mnuHide = mnuFile->addAction(withAccessKey(fr.hide));
    mnuHide->setObjectName(u"mnuHide"_s);
    mnuOptions = mnuFile->addAction(withAccessKey(fr.options));
    mnuOptions->setObjectName(u"mnuOptions"_s);
    mnuOptions->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    openPageAction = mnuFile->addAction(extra.openPage);
    openPageAction->setObjectName(u"openPageAction"_s);
    // Offered once an HTML list has been made.
    openPageAction->setVisible(false);
    mnuSep01 = mnuFile->addSeparator();
    mnuSep01->setObjectName(u"mnuSep01"_s);
    mnuQuit = mnuFile->addAction(fr.quit);
    mnuQuit->setObjectName(u"mnuQuit"_s);
    mnuQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    mnuWhat = menuBar()->addMenu(withAccessKey(fr.help));
    mnuWhat->setObjectName(u"mnuWhat"_s);
    mnuAbout = mnuWhat->addAction(fr.about);
    mnuAbout->setObjectName(u"mnuAbout"_s);
    mnuAbout->setShortcut(QKeySequence(Qt::Key_F1));
    // A key of the window's, not an item of the File menu, which is also the
    // icon's menu when the folder lists are out of sight.
    rereadAction = new QAction(extra.reread, this);
    rereadAction->setObjectName(u"rereadAction"_s);
    rereadAction->setShortcut(QKeySequence(Qt::Key_F5));
    addAction(rereadAction);
    sepeuh = mnuWhat->addSeparator();
    sepeuh->setObjectName(u"sepeuh"_s);
    mnuTavo = mnuWhat->addAction(withAccessKey(fr.credits));
    mnuTavo->setObjectName(u"mnuTavo"_s);
    updateHideItem();
}

void Form1::connectHandlers()
{
    // A drive that cannot be opened leaves the folder list where it was.
    connect(Drive1, &DriveListBox::changed, this, [this] { Dir1->setPath(Drive1->drive()); });
    // File1 follows Dir1, and reads nothing that Dir1 has just read.
    File1->follow(&Dir1->folders());
    connect(Dir1, &DirListBox::changed, this, [this] { File1->setNativePath(Dir1->nativePath()); });
    m_mounts = new MountWatch(this);
    connect(m_mounts, &MountWatch::changed, this, &Form1::mountsChanged);
    connect(Drive2, &DriveListBox::changed, this, [this] { Dir2->setPath(Drive2->drive()); });
    connect(Command1, &QPushButton::clicked, this, &Form1::makeList);
    // Enter in the name box makes the list.
    connect(Text4, &QLineEdit::returnPressed, this, &Form1::makeList);
    connect(rereadAction, &QAction::triggered, this, &Form1::rereadFolders);
    connect(openPageAction, &QAction::triggered, this, [this] {
        if (!m_lastPage.isEmpty())
            m_starter.openWithDesktop(m_lastPage);
    });
    connect(Timer1, &QTimer::timeout, this, &Form1::timerTick);
    // The whole text, which the bar may have had to cut, to read and copy.
    connect(StatusBar1, &StatusBar::clicked, this,
            [this] { showSelectableText(this, StatusBar1->text()); });

    connect(mnuHide, &QAction::triggered, this, &Form1::hideWindow);
    connect(&m_tray, &TrayIcon::message, this, &Form1::trayMessage);
    connect(&m_tray, &TrayIcon::availabilityChanged, this, &Form1::trayAvailabilityChanged);
    connect(mnuOptions, &QAction::triggered, this, [this] { showWindow(optionsDialog()); });
    connect(mnuQuit, &QAction::triggered, this, &Form1::quit);
    connect(mnuAbout, &QAction::triggered, this, [this] {
        if (!m_about)
            m_about = new Form2(this);
        showWindow(m_about);
    });
    connect(mnuTavo, &QAction::triggered, this, [this] {
        if (!m_credits)
            m_credits = new Form3(this);
        showWindow(m_credits);
    });

#if QT_CONFIG(sessionmanager)
    // The session ends: the same shut-down as the close box, never refused.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager &) { close(); });
#endif
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        removeTrayIcon();
        unloadWindows();
    });
}

void Form1::startUp()
{
    readStartupSettings(m_store, m_state);
    readExtraSettings(m_store, m_state);
    // The stored language is held first: creating the options dialog applies
    // every option, and so stores the language the dialog then shows.
    const qint16 language = storedLanguage(m_store);
    // The dialog is created hidden; its load applies the options in English,
    // since QUOlangue is still 0.
    optionsDialog();
    // Selecting the held language applies every option again, in it.
    m_options->selectLanguage(language);
    // The language as the store now holds it (the held one, unless the store
    // refused the write).
    m_state.QUOlangue = storedLanguage(m_store);
    showRememberedFolders();
    centre();
    // The first run with regeneration on starts the timer; the minutes are
    // counted from zero.
    m_state.NeverBe = true;
    m_state.ItsTheTime = 0;
    addTrayIcon();
}

void Form1::centre()
{
    adjustSize();
    Centring::centreOnScreen(this);
}

void Form1::addTrayIcon()
{
    // The tip is the same in both languages and never changes.
    m_tray.add(windowIcon(), ProgramInfo::shortName);
}

void Form1::removeTrayIcon()
{
    m_tray.remove();
}

void Form1::trayMessage(int number)
{
    m_trayMessage = number;
    // During a run, the menu's items would change what the run reads, or
    // end the program under it; a click is dropped, not kept for later.
    if (m_trayBusy || m_running)
        return;
    const QScopedValueRollback<bool> busy(m_trayBusy, true);
    switch (number) {
    case TrayIcon::LeftButtonUp:
        showWindow(this);
        m_hiddenToTray = false;
        updateHideItem();
        break;
    case TrayIcon::RightButtonUp:
        // Modal, so that events during the menu meet the busy flag.
        mnuFile->exec(QCursor::pos());
        break;
    default:
        break;
    }
}

void Form1::trayAvailabilityChanged(bool available)
{
    // Hidden with no icon left to bring it back: shown again.
    if (!available && m_hiddenToTray) {
        showWindow(this);
        m_hiddenToTray = false;
    }
    updateHideItem();
}

void Form1::updateHideItem()
{
    mnuHide->setVisible(!m_hiddenToTray && m_tray.isAvailable());
}

frmOptions *Form1::optionsDialog()
{
    // Created hidden when missing: its load step runs ApplyOptions.
    if (!m_options)
        m_options = new frmOptions(*this, this);
    return m_options;
}

void Form1::showWindow(QWidget *window)
{
    // A minimised window stays minimised through show(), and a window
    // hidden while minimised comes back minimised: restored first.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    // A Wayland compositor lets no client raise itself; Qt would only warn.
    if (!QGuiApplication::platformName().startsWith(u"wayland"_s))
        window->raise();
    window->activateWindow();
}

void Form1::hideWindow()
{
    // Without a notification area nothing could show the window again.
    if (!m_tray.isAvailable())
        return;
    hide();
    m_hiddenToTray = true;
    updateHideItem();
}

void Form1::quit()
{
    if (m_running) {
        m_quitAfterRun = true;
        return;
    }
    unloadWindows();
    close();
}

void Form1::unloadWindows()
{
    delete m_credits;
    delete m_about;
    delete m_options;
}

void Form1::closeEvent(QCloseEvent *event)
{
    // The run publishes its whole list first; afterRun() closes again.
    if (m_running) {
        m_quitAfterRun = true;
        event->ignore();
        return;
    }
    removeTrayIcon();
    unloadWindows();
    event->accept();
    // Closing the main window always ends the program, shown or hidden.
    QCoreApplication::quit();
}

void Form1::makeList()
{
    // A click that reached the button while a run waited for the user.
    if (m_running)
        return;
    // The run disables the button and the name box, and focus would move on
    // to the next control: it comes back to where the user was.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    {
        const QScopedValueRollback<bool> running(m_running, true);
        m_live.begin();
        const RunOutcome outcome = runList(
            m_state, *this, DetailsCache::defaultPath(QProcessEnvironment::systemEnvironment()));
        m_live.end();
        // A cache that could not serve cost only time: said where the status is.
        if (!outcome.warnings.isEmpty())
            setStatusText(outcome.warnings.constFirst());
        noteRun(outcome);
        if (outcome.status == RunOutcome::Status::Written) {
            rememberFolders();
            if (m_state.HTMLsupply) {
                m_lastPage = outcome.listPath;
                openPageAction->setVisible(true);
            }
        }
    }
    if (focused && focused->isEnabled() && isVisible())
        focused->setFocus(Qt::OtherFocusReason);
    afterRun();
}

void Form1::noteRun(const RunOutcome &outcome)
{
    const std::optional<RunNotices::Notice> notice
        = m_notices.runEnded(outcome, m_state.AutoUpdate, now(), isFrench());
    if (notice)
        m_tray.notify(notice->title, notice->text, notice->failure);
    updateTrayTip();
}

void Form1::updateTrayTip()
{
    m_tray.setTip(m_notices.tip(ProgramInfo::shortName, nextTimedRun(), now(), isFrench()));
}

std::optional<QDateTime> Form1::nextTimedRun() const
{
    const int minutesLeft = m_state.AutoUpdateTime - m_state.ItsTheTime;
    if (!Timer1->isActive() || minutesLeft <= 0)
        return std::nullopt;
    const qint64 ms = Timer1->remainingTime() + qint64(minutesLeft - 1) * Timer1->interval();
    return now().addMSecs(ms);
}

void Form1::afterRun()
{
    if (m_mountsChanged) {
        m_mountsChanged = false;
        mountsChanged();
    }
    if (m_quitAfterRun) {
        m_quitAfterRun = false;
        quit();
    }
}

void Form1::mountsChanged()
{
    // The walk moves Dir1 itself; it is seen to once the run is over.
    if (m_running) {
        m_mountsChanged = true;
        return;
    }
    const QVector<Volume> volumes = Volumes::pickable(Volumes::mounted(), QDir::homePath());
    Dir1->settle();
    Dir2->settle();
    Drive1->showMounted(volumes, Dir1->path());
    Drive2->showMounted(volumes, Dir2->path());
}

void Form1::setAccessibleNames(bool french)
{
    const DesktopTexts::Texts texts = DesktopTexts::texts(french);
    Drive1->setAccessibleName(texts.sourceDrive);
    Dir1->setAccessibleName(texts.sourceFolders);
    File1->setAccessibleName(texts.sourceFiles);
    Drive2->setAccessibleName(texts.targetDrive);
    Dir2->setAccessibleName(texts.targetFolders);
    Text4->setAccessibleName(texts.listName);
    StatusBar1->setAccessibleDescription(texts.status);
}

void Form1::showRememberedFolders()
{
    // A folder that is gone, or no longer a folder, is simply not shown.
    const QString source = m_store.read(SettingKeys::LastSource);
    if (!source.isEmpty() && QFileInfo(source).isDir())
        Dir1->setPath(source);
    const QString target = m_store.read(SettingKeys::LastTarget);
    if (!target.isEmpty() && QFileInfo(target).isDir())
        Dir2->setPath(target);
    mountsChanged();
}

void Form1::rememberFolders()
{
    m_store.write(SettingKeys::LastSource, Dir1->path());
    m_store.write(SettingKeys::LastTarget, Dir2->path());
}

void Form1::rereadFolders()
{
    if (m_running)
        return;
    Dir1->setPath(Dir1->path());
    File1->setNativePath(Dir1->nativePath());
    Dir2->setPath(Dir2->path());
    mountsChanged();
}

QString Form1::droppedFolder(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return {};
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile())
        return {};
    // A file dropped stands for its folder.
    const QFileInfo info(url.toLocalFile());
    if (info.isDir())
        return info.absoluteFilePath();
    return info.exists() ? info.absolutePath() : QString();
}

void Form1::dragEnterEvent(QDragEnterEvent *event)
{
    if (!m_running && !droppedFolder(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent *event)
{
    const QString folder = droppedFolder(event->mimeData());
    if (m_running || folder.isEmpty())
        return;
    const QPoint at = centralWidget()->mapFrom(this, event->position().toPoint());
    // The side it was dropped on; between them, the source.
    DirListBox *side = Frame2->geometry().contains(at) ? Dir2 : Dir1;
    if (side->setPath(folder)) {
        mountsChanged();
        event->acceptProposedAction();
    }
}

void Form1::timerTick()
{
    if (m_running)
        return;
    if (Regeneration::countMinute(m_state)) {
        makeList();
        m_state.ItsTheTime = 0;
    }
    updateTrayTip();
}

void Form1::setListName(const QString &name)
{
    if (!m_keepListName)
        Text4->setText(name);
}

void Form1::relabelWindows(bool french)
{
    const Texts::MainWindowTexts texts = Texts::mainWindow(french);
    mnuFile->setTitle(withAccessKey(texts.file));
    mnuHide->setText(withAccessKey(texts.hide));
    mnuQuit->setText(texts.quit);
    mnuAbout->setText(texts.about);
    Frame2->setTitle(texts.target);
    Command1->setText(texts.makeList);
    const DesktopTexts::Texts extra = DesktopTexts::texts(french);
    rereadAction->setText(extra.reread);
    openPageAction->setText(extra.openPage);
    setAccessibleNames(french);
    // The About window is loaded, hidden, to take its texts.
    if (!m_about)
        m_about = new Form2(this);
    m_about->setTexts(Texts::about(french));
}

FolderView &Form1::sourceFolders()
{
    return Dir1->folders();
}

const FileView &Form1::sourceFiles() const
{
    return File1->files();
}

StackList &Form1::stack()
{
    return List1->stack();
}

QString Form1::destinationFolder() const
{
    return Dir2->path();
}

QByteArray Form1::nativeDestinationFolder() const
{
    return Dir2->nativePath();
}

QString Form1::listName() const
{
    return Text4->text();
}

QString Form1::pageTitle()
{
    // A load made only to read the title applies the options as every load
    // does, but leaves the name typed for this and the next runs.
    if (!m_options) {
        const QScopedValueRollback<bool> keep(m_keepListName, true);
        optionsDialog();
    }
    return m_options->titleText();
}

void Form1::setNameBoxEnabled(bool enabled)
{
    Text4->setEnabled(enabled);
}

void Form1::setListButtonEnabled(bool enabled)
{
    Command1->setEnabled(enabled);
}

void Form1::setTimerEnabled(bool enabled)
{
    // Switching on a running timer must not restart its minute.
    if (!enabled)
        Timer1->stop();
    else if (!Timer1->isActive())
        Timer1->start();
}

void Form1::setStatusText(const QString &text)
{
    StatusBar1->setText(DiskNames::printable(text));
    if (m_statusHook)
        m_statusHook(text);
    // The entry being written is shown, and the window repaints.
    m_live.step();
}

bool Form1::showsEntryNow() const
{
    // The status bar is only seen when the run lets the window repaint: the
    // entries between are not put in it. A test's hook sees every entry.
    return m_statusHook || m_live.isDue();
}

void Form1::showMessage(ListMessage kind, const QString &text)
{
    // The user asked to quit during the run: its report is not waited for;
    // a list that could not be made is still told.
    if (m_quitAfterRun && kind != ListMessage::Failure)
        return;
    const auto icon = kind == ListMessage::Completed ? MessageBoxes::Icon::Information
                                                     : MessageBoxes::Icon::Exclamation;
    const LiveRun::Pause answering(m_live);
    m_messages.tell(this, icon, text);
}

bool Form1::askOverwrite(const QString &text)
{
    const LiveRun::Pause answering(m_live);
    return m_messages.ask(this, text);
}

QDateTime Form1::now() const
{
    return QDateTime::currentDateTime();
}

void Form1::openInEditor(const QString &listPath)
{
    if (m_quitAfterRun)
        return;
    // The list is written; only showing it failed.
    if (!m_starter.openInEditor(listPath))
        showMessage(ListMessage::Failure,
                    DesktopTexts::texts(isFrench()).noEditor + u'\n' + listPath);
}
