// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FaultSupport.h"
#include "support/TestTree.h"
#include "support/WindowSession.h"

#include "gui/controls/DirListBox.h"
#include "gui/controls/FileListBox.h"
#include "gui/controls/StatusBar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace Faults;

namespace {

const QString buildName = u"Quillorn Build v1.50.1012"_s;

enum class Fault {
    FillsUp, // a tmpfs too small for the list
    FullBefore, // a tmpfs with no room left at all
    ReadOnly, // a tmpfs mounted read-only; a folder without write permission unless root
    OldImmutable, // the old list cannot be replaced
    Removed, // the folder removed after it was chosen
    PlantedLink, // a sticky world-writable folder, a link there made by nobody
};

// A type-2 HTML list with links and no date: every kind of piece the run
// writes, the same bytes at every run.
void storeListOptions(SettingsStore &store, bool autoUpdate)
{
    const QList<QPair<QString, QString>> values {
        {u"ListingType"_s, u"2"_s},
        {u"ShowTime"_s, u"Non"_s},
        {u"RunNote"_s, u"Non"_s},
        {u"HTML"_s, u"Oui"_s},
        {u"TitleHTML"_s, u"Music"_s},
        {u"DownAllow"_s, u"Oui"_s},
        {u"BaseUrl"_s, u"http://127.0.0.1/music/"_s},
        {u"AutoUpdate"_s, autoUpdate ? u"Oui"_s : u"Non"_s},
        {u"AutoUpdateTime"_s, u"1"_s}};
    for (const auto &[key, value] : values)
        store.write(SettingKeys::named(key).value(), value);
}

// The boxes expected, then spare OKs: a box nobody expected is recorded
// instead of waiting for a click that never comes.
void answer(WindowSession &session, const QList<ModalMessageBoxes::Answer> &answers)
{
    for (ModalMessageBoxes::Answer a : answers)
        session.boxes.setNextAnswer(a);
    for (int i = 0; i < 3; ++i)
        session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
}

QStringList shownBoxes(const WindowSession &session)
{
    QStringList out;
    for (const ModalMessageBoxes::Box &box : session.boxes.boxes()) {
        const QString mark = box.question                 ? u"?"_s
            : box.icon == MessageBoxes::Icon::Information ? u"i"_s
                                                          : u"!"_s;
        out.append(mark + u' ' + box.text);
    }
    return out;
}

QString oneLine(QString text)
{
    return text.replace(u'\n', u' ');
}

} // namespace

// Faults met by a list run made in the window: a destination that fails
// it, a walk that cannot read a folder, a name that names no file here.
// Each ends with a box in words a user understands (or, while the list is
// regenerated unattended, the status bar), the controls usable again, and
// nothing on disk touched but the list.
class TestWindowRun final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void destinationFails_data();
    void destinationFails();
    void walkMeetsFolderFault_data();
    void walkMeetsFolderFault();
    void nameNamesNoFileHere_data();
    void nameNamesNoFileHere();
    void removableDiskCanBeUnmounted();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString tagged(const QString &name) const
    {
        return path(name + u'-' + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }
    void clickListButton(WindowSession &session);
    void checkControlsUsable(WindowSession &session);

    QTemporaryDir m_dir;
    QString m_library;
    QByteArray m_full; // the whole list, made where nothing fails
    QStringList m_mounted;
    QStringList m_immutable;
    QStringList m_locked;
};

void TestWindowRun::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_library = path(u"Library"_s);
    QVERIFY(TestTree::makeLibrary(m_library, 4, 3, 30));

    WindowSession session;
    storeListOptions(session.settings(), false);
    session.start();
    const QString out = path(u"full"_s);
    QVERIFY(QDir().mkpath(out));
    session.chooseFolders(m_library, out);
    answer(session, {ModalMessageBoxes::Answer::Ok});
    clickListButton(session);
    QCOMPARE(shownBoxes(session), QStringList {u"i Done !"_s});
    m_full = TestTree::read(out + u"/mp3.htm"_s);
    // Larger than the small file system below by far.
    QVERIFY(m_full.size() > 40 * 1024);
}

void TestWindowRun::cleanup()
{
    for (const QString &folder : std::as_const(m_mounted))
        unmount(folder);
    for (const QString &file : std::as_const(m_immutable))
        setImmutable(file, false);
    for (const QString &folder : std::as_const(m_locked))
        openToAll(folder, true);
    m_mounted.clear();
    m_immutable.clear();
    m_locked.clear();
}

void TestWindowRun::removableDiskCanBeUnmounted()
{
    const QString stick = path(u"stick"_s);
    const QString why = mountTmpfs(stick, "size=1m");
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    m_mounted.append(stick);
    QVERIFY(TestTree::make(stick, {u"Music/Song.mp3"_s, u"Music/Live/Night.mp3"_s}));
    WindowSession session;
    session.settings().write(SettingKeys::ListingType, u"2"_s);
    session.settings().write(SettingKeys::RunNote, u"Non"_s);
    session.start();
    session.chooseFolders(stick + u"/Music"_s, stick);
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    clickListButton(session);
    QVERIFY(TestTree::read(stick + u"/mp3.txt"_s).contains("Night"));

    // Shown on both sides, listed from: nothing holds it.
    QVERIFY2(::umount2(QFile::encodeName(stick).constData(), 0) == 0, std::strerror(errno));
    m_mounted.removeAll(stick);
    // The lists leave the folders that went with it.
    auto *dir1 = session.control<DirListBox>(u"Dir1"_s);
    QTRY_COMPARE(dir1->path(), stick);
    QCOMPARE(session.control<FileListBox>(u"File1"_s)->listCount(), 0);
    QCOMPARE(session.control<DirListBox>(u"Dir2"_s)->path(), stick);
}

void TestWindowRun::clickListButton(WindowSession &session)
{
    QTest::mouseClick(session.control<QPushButton>(u"Command1"_s), Qt::LeftButton);
}

void TestWindowRun::checkControlsUsable(WindowSession &session)
{
    QVERIFY(session.control<QLineEdit>(u"Text4"_s)->isEnabled());
    QVERIFY(session.control<QPushButton>(u"Command1"_s)->isEnabled());
}

void TestWindowRun::destinationFails_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("autoUpdate"); // the failure met by the regeneration timer
    QTest::addColumn<bool>("oldList");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");

    const QString notWritten = u"The list could not be written:\n"_s;
    const struct
    {
        const char *name;
        Fault fault;
        bool oldList;
        QString message;
        QString reason;
    } faults[] = {
        {"fills up during the run", Fault::FillsUp, false, notWritten,
         u"No space left on device"_s},
        {"fills up, old list to replace", Fault::FillsUp, true, notWritten,
         u"No space left on device"_s},
        {"full before the run", Fault::FullBefore, false, notWritten, u"No space left on device"_s},
        {"full before the run, old list to replace", Fault::FullBefore, true, notWritten,
         u"No space left on device"_s},
        {"read-only, new list", Fault::ReadOnly, false, notWritten, u"Read-only file system"_s},
        {"read-only, old list to replace", Fault::ReadOnly, true, notWritten,
         u"Read-only file system"_s},
        {"old list immutable", Fault::OldImmutable, true, notWritten, u"Operation not permitted"_s},
        {"removed after it was chosen", Fault::Removed, false, notWritten,
         u"No such file or directory"_s},
        {"a link planted by another user", Fault::PlantedLink, false, notWritten,
         u"the link %1 was made by nobody (uid 65534) in a folder others may write to, and is "
         u"not followed"_s},
    };
    for (const auto &f : faults) {
        for (bool autoUpdate : {false, true}) {
            QTest::addRow("%s, %s", f.name, autoUpdate ? "timed" : "by hand")
                << int(f.fault) << autoUpdate << f.oldList << f.message << f.reason;
        }
    }
}

void TestWindowRun::destinationFails()
{
    QFETCH(int, fault);
    QFETCH(bool, autoUpdate);
    QFETCH(bool, oldList);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    const auto kind = Fault(fault);

    const QString dest = tagged(u"dest"_s);
    const QString list = dest + u"/mp3.htm"_s;
    const QByteArray old = "old list";
    // Root writes into any folder whatever its permissions: a read-only
    // mount binds it.
    const bool readOnlyMount = kind == Fault::ReadOnly && runningAsRoot();
    if (kind == Fault::ReadOnly && !readOnlyMount)
        reason = u"Permission denied"_s;
    if (kind == Fault::FillsUp || kind == Fault::FullBefore || readOnlyMount) {
        // A page of room: the list outgrows it a few entries in.
        const QString unmounted = mountTmpfs(dest, "size=16k");
        if (!unmounted.isEmpty())
            QSKIP(qPrintable(unmounted));
        m_mounted.append(dest);
    } else {
        QVERIFY(QDir().mkpath(dest));
    }
    QVERIFY(TestTree::make(dest, {u"keep.txt"_s}));
    if (oldList)
        QVERIFY(TestTree::write(list, old));
    if (kind == Fault::FullBefore) {
        QFile filler(dest + u"/filler"_s);
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {}
    }
    if (readOnlyMount)
        QVERIFY(remountReadOnly(dest));
    else if (kind == Fault::ReadOnly) {
        m_locked.append(dest);
        QVERIFY(::chmod(QFile::encodeName(dest).constData(), 0555) == 0);
    }
    if (kind == Fault::PlantedLink) {
        if (!runningAsRoot())
            QSKIP("a link owned by another user is made as root");
        QVERIFY(::chmod(QFile::encodeName(dest).constData(), 01777) == 0);
        // It points where its maker wants a file made by the run.
        const QByteArray link = QFile::encodeName(list);
        QVERIFY(::symlink(QFile::encodeName(tagged(u"wanted"_s)).constData(), link.constData())
                == 0);
        QVERIFY(::lchown(link.constData(), 65534, 65534) == 0);
        reason = reason.arg(list);
    }
    if (kind == Fault::OldImmutable) {
        if (!setImmutable(list, true))
            QSKIP(
                "cannot make a file immutable here (needs root and a file system with chattr +i)");
        m_immutable.append(list);
    }

    WindowSession session;
    storeListOptions(session.settings(), autoUpdate);
    Form1 &window = session.start();
    session.chooseFolders(m_library, dest);
    if (kind == Fault::Removed)
        QVERIFY(QDir(dest).removeRecursively());
    const QStringList before = TestTree::snapshot(m_dir.path());

    // By hand the old list is replaced only on a Yes.
    answer(session, {ModalMessageBoxes::Answer::Yes});
    clickListButton(session);
    if (autoUpdate) {
        // The first run, by hand, started the timer; what shows now is the
        // timed run's.
        QVERIFY(session.control<QTimer>(u"Timer1"_s)->isActive());
        window.setStatusText(QString());
        window.timerTick();
    }

    const QString expected = message + list + u'\n' + reason;
    const QString status = session.control<StatusBar>(u"StatusBar1"_s)->text();
    if (autoUpdate) {
        // Unattended: no box waits for a click, in either run; the status
        // bar tells.
        QCOMPARE(shownBoxes(session), QStringList());
        QCOMPARE(status, oneLine(expected));
        QVERIFY(session.control<QTimer>(u"Timer1"_s)->isActive());
    } else {
        QStringList boxes {u"! "_s + expected};
        if (oldList)
            boxes.prepend(u"? "_s + list + u"\r\nThis file exists, overwrite ?"_s);
        QCOMPARE(shownBoxes(session), boxes);
        QCOMPARE(status, buildName);
    }
    checkControlsUsable(session);
    QVERIFY(session.starter.opened.isEmpty());
    // The next run lists the folder chosen, not the one this run stopped in.
    QCOMPARE(session.control<DirListBox>(u"Dir1"_s)->path(), m_library);

    // The old list is whole, no list is where there was none, and no part
    // of the new one is left anywhere.
    if (oldList)
        QCOMPARE(TestTree::read(list), old);
    else
        QVERIFY(!QFileInfo::exists(list));
    QCOMPARE(TestTree::snapshot(m_dir.path()), before);
}

void TestWindowRun::walkMeetsFolderFault_data()
{
    QTest::addColumn<QString>("folder"); // where the fault is
    QTest::addColumn<bool>("removed"); // removed while the walk lists it, else unreadable
    QTest::addColumn<QString>("emptied"); // the folder that is listed as empty
    QTest::addColumn<bool>("autoUpdate");

    for (bool autoUpdate : {false, true}) {
        const char *mode = autoUpdate ? "timed" : "by hand";
        QTest::addRow("unreadable, %s", mode) << u"Jazz"_s << false << u"Jazz"_s << autoUpdate;
        QTest::addRow("nested unreadable, %s", mode)
            << u"Jazz/Live"_s << false << u"Jazz/Live"_s << autoUpdate;
        // Z's files and sub-folders are read when it goes: they are listed,
        // its sub-folder as empty.
        QTest::addRow("removed while listed, %s", mode)
            << u"Z"_s << true << u"Z/sub"_s << autoUpdate;
    }
}

void TestWindowRun::walkMeetsFolderFault()
{
    QFETCH(QString, folder);
    QFETCH(bool, removed);
    QFETCH(QString, emptied);
    QFETCH(bool, autoUpdate);

    const QStringList entries {u"Alpha.mp3"_s,           u"Jazz/Blue.mp3"_s,
                               u"Jazz/Live/Night.mp3"_s, u"Jazz/Live/Deeper/x.mp3"_s,
                               u"Pop/Hit.mp3"_s,         u"Z/z.mp3"_s,
                               u"Z/sub/s.mp3"_s,         u"Z/sub/deeper/d.mp3"_s,
                               u"Zebra/after.mp3"_s};
    const QString live = tagged(u"live"_s);
    const QString twin = tagged(u"twin"_s);
    QVERIFY(TestTree::make(live, entries));
    QVERIFY(TestTree::make(twin, entries));
    QVERIFY(QDir(twin + u'/' + emptied).removeRecursively());
    QVERIFY(QDir().mkpath(twin + u'/' + emptied));
    const QString outTwin = tagged(u"out-twin"_s);
    const QString outLive = tagged(u"out-live"_s);
    QVERIFY(QDir().mkpath(outTwin));
    QVERIFY(QDir().mkpath(outLive));

    WindowSession session;
    session.settings().write(SettingKeys::ListingType, u"2"_s);
    session.settings().write(SettingKeys::ShowTime, u"Non"_s);
    session.settings().write(SettingKeys::RunNote, u"Non"_s);
    session.settings().write(SettingKeys::AutoUpdate, autoUpdate ? u"Oui"_s : u"Non"_s);
    session.settings().write(SettingKeys::AutoUpdateTime, u"1"_s);
    Form1 &window = session.start();
    answer(session, {});
    session.chooseFolders(twin, outTwin);
    clickListButton(session);
    session.chooseFolders(live, outLive);
    // Timed: the first list is made by hand before anything fails.
    if (autoUpdate)
        clickListButton(session);
    session.boxes.clearBoxes();

    const QString faulty = live + u'/' + folder;
    std::unique_ptr<PermissionsBinding> binding;
    QMetaObject::Connection removal;
    if (removed) {
        // Gone as soon as the walk has read it and before it goes down.
        auto *dir1 = session.control<DirListBox>(u"Dir1"_s);
        removal = connect(dir1, &DirListBox::changed, this, [dir1, faulty] {
            if (dir1->path() == faulty)
                QDir(faulty).removeRecursively();
        });
    } else {
        binding = std::make_unique<PermissionsBinding>();
        if (!binding->unavailable().isEmpty())
            QSKIP(qPrintable(u"permissions do not bind here: "_s + binding->unavailable()));
        QVERIFY(::chmod(QFile::encodeName(faulty).constData(), 0) == 0);
    }
    if (autoUpdate)
        window.timerTick();
    else
        clickListButton(session);
    disconnect(removal);
    binding.reset();
    if (!removed)
        ::chmod(QFile::encodeName(faulty).constData(), 0755);

    // Listed as an empty folder, the run went on to the end.
    QCOMPARE(TestTree::read(outLive + u"/mp3.txt"_s), TestTree::read(outTwin + u"/mp3.txt"_s));
    const QString unread
        = u"These folders could not be read; they are listed as empty:\n"_s + live + u'/' + emptied;
    const QString status = session.control<StatusBar>(u"StatusBar1"_s)->text();
    if (autoUpdate) {
        QCOMPARE(shownBoxes(session), QStringList());
        QCOMPARE(status, oneLine(unread));
    } else {
        // Named after the run is reported done.
        QCOMPARE(shownBoxes(session), (QStringList {u"i Done !"_s, u"! "_s + unread}));
        QCOMPARE(status, buildName);
    }
    checkControlsUsable(session);
}

void TestWindowRun::nameNamesNoFileHere_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");

    const QString invalid = u"The list file name is not valid:\n"_s;
    const QString cannot = u"The list could not be written:\n"_s;
    const QString rule = u"A name can be neither empty nor contain \"/\"."_s;
    QTest::addRow("empty") << QString() << invalid << rule;
    QTest::addRow("a slash alone") << u"/"_s << invalid << rule;
    QTest::addRow("into a sub-folder") << u"sub/mp3.txt"_s << invalid << rule;
    QTest::addRow("into the parent") << u"../mp3.txt"_s << invalid << rule;
    const QString folder = u"it names a folder, which is never replaced"_s;
    QTest::addRow("folder itself") << u"."_s << cannot << folder;
    QTest::addRow("parent folder") << u".."_s << cannot << folder;
    QTest::addRow("the sub-folder") << u"sub"_s << cannot << folder;
    QTest::addRow("a named pipe") << u"fifo"_s << cannot
                                  << u"it names a named pipe (FIFO), which is never replaced"_s;
    QTest::addRow("a link to a device")
        << u"null"_s << cannot << u"it names a device, which is never replaced"_s;
    // 255 characters fit the box; in UTF-8 they are 510 bytes.
    QTest::addRow("too long on disk")
        << (QString(251, u'é') + u".txt"_s) << cannot << u"File name too long"_s;
}

// A name typed into the window that would write somewhere else than a file
// of that name in the destination, or that the file system rejects.
void TestWindowRun::nameNamesNoFileHere()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, reason);

    const QString dest = tagged(u"names"_s);
    // An old list in each place a wrong name could reach.
    QVERIFY(TestTree::make(dest, {u"mp3.txt"_s, u"sub/mp3.txt"_s}));
    QVERIFY(::mkfifo(QFile::encodeName(dest + u"/fifo"_s).constData(), 0644) == 0);
    QVERIFY(::symlink("/dev/null", QFile::encodeName(dest + u"/null"_s).constData()) == 0);
    WindowSession session;
    session.settings().write(SettingKeys::RunNote, u"Non"_s);
    session.start();
    session.chooseFolders(m_library + u"/O'Brien Brothers 1/Album 1"_s, dest);
    auto *text4 = session.control<QLineEdit>(u"Text4"_s);
    text4->selectAll();
    QTest::keyClick(text4, Qt::Key_Delete);
    typeKeys(text4, typed);
    QCOMPARE(text4->text(), typed);
    const QStringList before = TestTree::snapshot(m_dir.path());

    answer(session, {});
    clickListButton(session);

    QCOMPARE(shownBoxes(session),
             QStringList {u"! "_s + message + dest + u'/' + typed + u'\n' + reason});
    QCOMPARE(TestTree::snapshot(m_dir.path()), before);
    checkControlsUsable(session);
    QCOMPARE(session.control<StatusBar>(u"StatusBar1"_s)->text(), buildName);
}

QTEST_MAIN(TestWindowRun)
#include "tst_windowrun.moc"
