// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/controls/DriveListBox.h"
#include "gui/controls/Volumes.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks how mounts are filtered into the volumes on offer, which volume holds a given path, and
// how the drive list box reports its drive. The first two checks run once per row of their data
// function and call Volumes directly, without a widget. The widget checks fill a DriveListBox from
// sample(), set a starting drive, and only then attach a signal spy, so the starting choice is not
// counted. The declaration above the class lets a mount list travel as a test data column.
Q_DECLARE_METATYPE(QVector<MountPoint>)

// Which volumes a user is offered, and the drive list's Drive and Change.
class TestDriveListBox final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pickable_data();
    void pickable();
    void holding_data();
    void holding();
    void changedOncePerRealChange();
    void userChoiceRaisesChanged();
    void refreshKeepsDriveShown();

private:
    static QVector<Volume> sample();
};

// The order matters: holding_data() expects root at 0, home at 1 and the stick at 2, and the
// keyboard test goes from row 0 to row 1.
QVector<Volume> TestDriveListBox::sample()
{
    return {{u"/"_s, u"/"_s},
            {u"/home/ann"_s, u"/home/ann"_s},
            {u"/media/ann/STICK"_s, u"/media/ann/STICK"_s}};
}

void TestDriveListBox::pickable_data()
{
    QTest::addColumn<QVector<MountPoint>>("mounts");
    QTest::addColumn<QStringList>("paths");

    // Of these seven only the root may be offered. /boot is ext4 like the root, so the file system
    // type alone cannot decide.
    const QVector<MountPoint> system {
        {u"/"_s, "ext4", {}},
        {u"/proc"_s, "proc", {}},
        {u"/sys"_s, "sysfs", {}},
        {u"/dev"_s, "devtmpfs", {}},
        {u"/run"_s, "tmpfs", {}},
        {u"/boot"_s, "ext4", {}},
        {u"/snap/core/1"_s, "squashfs", {}},
    };
    // No mount is at /home/ann: that entry comes from the home path handed to pickable().
    QTest::addRow("system mounts only") << system << QStringList {u"/"_s, u"/home/ann"_s};

    QVector<MountPoint> media = system;
    // Appended before the stick although it sorts after it, so list order alone would fail. It
    // also sits below /run, which is itself left out.
    media.append({u"/run/media/ann/Disk"_s, "vfat", u"Disk"_s});
    media.append({u"/media/ann/STICK"_s, "exfat", u"STICK"_s});
    // The trailing slash must go: /mnt/backup/ is expected as /mnt/backup.
    media.append({u"/mnt/backup/"_s, "ext4", {}});
    media.append({u"/mnt/binfmt"_s, "binfmt_misc", {}});
    // A real file system mounted on /media itself is not offered, while the stick mounted below it
    // is.
    media.append({u"/media"_s, "ext4", {}});
    QTest::addRow("removable media sorted, pseudo left out")
        << media
        << QStringList {u"/"_s, u"/home/ann"_s, u"/media/ann/STICK"_s, u"/mnt/backup"_s,
                        u"/run/media/ann/Disk"_s};

    // The mount at /home is offered as the home folder /home/ann, and the two equal mounts at
    // /mnt/x give one entry.
    QTest::addRow("home on its own volume, mounted twice")
        << QVector<MountPoint> {{u"/"_s, "ext4", {}},
                                {u"/home"_s, "ext4", {}},
                                {u"/mnt/x"_s, "nfs", {}},
                                {u"/mnt/x"_s, "nfs", {}}}
        << QStringList {u"/"_s, u"/home/ann"_s, u"/mnt/x"_s};
}

void TestDriveListBox::pickable()
{
    QFETCH(QVector<MountPoint>, mounts);
    QFETCH(QStringList, paths);
    QStringList got;
    for (const Volume &volume : Volumes::pickable(mounts, u"/home/ann"_s))
        got.append(volume.path);
    QCOMPARE(got, paths);
}

void TestDriveListBox::holding_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("index");
    QTest::addRow("root") << u"/"_s << 0;
    QTest::addRow("system folder") << u"/usr/share"_s << 0;
    QTest::addRow("home itself") << u"/home/ann"_s << 1;
    QTest::addRow("inside home") << u"/home/ann/Music"_s << 1;
    // /home/anne begins with the text /home/ann but is not inside that folder, so the root at
    // index 0 holds it. Comparing bare prefixes would give 1.
    QTest::addRow("name sharing a prefix") << u"/home/anne"_s << 0;
    QTest::addRow("on the stick") << u"/media/ann/STICK/mp3"_s << 2;
    QTest::addRow("relative") << u"Music"_s << -1;
}

void TestDriveListBox::holding()
{
    QFETCH(QString, path);
    QFETCH(int, index);
    QCOMPARE(Volumes::holding(sample(), path), index);
}

void TestDriveListBox::changedOncePerRealChange()
{
    DriveListBox drives;
    drives.setVolumes(sample());
    // A folder inside a volume selects that volume, so the drive is already /home/ann when the
    // next call names it and no signal is due.
    QVERIFY(drives.setDrive(u"/home/ann/Music"_s));
    QSignalSpy changed(&drives, &DriveListBox::changed);

    QVERIFY(drives.setDrive(u"/home/ann"_s));
    QCOMPARE(changed.count(), 0);
    QVERIFY(drives.setDrive(u"/media/ann/STICK/"_s));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(drives.drive(), u"/media/ann/STICK"_s);
    QVERIFY(!drives.setDrive(u"relative"_s));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(drives.drive(), u"/media/ann/STICK"_s);
}

void TestDriveListBox::userChoiceRaisesChanged()
{
    DriveListBox drives;
    drives.setVolumes(sample());
    // Starts on the first row, so that one Down key lands on /home/ann.
    drives.setDrive(u"/"_s);
    drives.show();
    QVERIFY(QTest::qWaitForWindowExposed(&drives));
    QSignalSpy changed(&drives, &DriveListBox::changed);
    QTest::keyClick(&drives, Qt::Key_Down);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(drives.drive(), u"/home/ann"_s);
}

void TestDriveListBox::refreshKeepsDriveShown()
{
    DriveListBox drives;
    drives.setVolumes(sample());
    drives.setDrive(u"/media/ann/STICK"_s);
    QSignalSpy changed(&drives, &DriveListBox::changed);

    // Another stick plugged in: listed, and the choice stays.
    QVector<Volume> more = sample();
    // The insertion moves the stick from index 2 to 3. Keeping the old index would show AAA
    // instead, so the choice has to follow the path.
    more.insert(2, {u"/media/ann/AAA"_s, u"/media/ann/AAA"_s});
    drives.setVolumes(more);
    QCOMPARE(drives.count(), 4);
    QCOMPARE(drives.drive(), u"/media/ann/STICK"_s);
    // The stick shown pulled out: it stays shown until another is chosen.
    drives.setVolumes(QVector<Volume>(sample().mid(0, 2)));
    QCOMPARE(drives.drive(), u"/media/ann/STICK"_s);
    QCOMPARE(changed.count(), 0);
    // Unmounted, and the folder list moved off it: the list drops it and
    // shows the volume of the folder shown now, telling nobody.
    drives.showMounted(QVector<Volume>(sample().mid(0, 2)), u"/home/ann/Music"_s);
    QCOMPARE(drives.count(), 2);
    QCOMPARE(drives.drive(), u"/home/ann"_s);
    QCOMPARE(changed.count(), 0);
}

QTEST_MAIN(TestDriveListBox)
#include "tst_drivelistbox.moc"
