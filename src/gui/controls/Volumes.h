// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

// A mounted file system, as the system reports it.
struct MountPoint
{
    QString path;
    QByteArray fileSystemType;
    QString name;
};

// A volume the user can pick in a drive list: its root, and the text shown.
struct Volume
{
    QString path;
    QString label;

    friend bool operator==(const Volume &a, const Volume &b)
    {
        return a.path == b.path && a.label == b.label;
    }
};

namespace Volumes {

// The mounted file systems, from the system's mount table.
QVector<MountPoint> mounted();

// What a user would pick from: the root, the home folder, and the media
// mounted under /media, /run/media and /mnt, without pseudo file systems.
// Root first, home second, the media in path order.
QVector<Volume> pickable(const QVector<MountPoint> &mounts, const QString &home);

// The volume that holds path: the one with the longest root that contains
// it; -1 when none does.
int holding(const QVector<Volume> &volumes, const QString &path);

} // namespace Volumes

class QSocketNotifier;

// Tells when a file system is mounted or unmounted: the system marks its
// mount table as changed, which a read of it clears.
class MountWatch final : public QObject
{
    Q_OBJECT

public:
    explicit MountWatch(QObject *parent = nullptr);
    ~MountWatch() override;

Q_SIGNALS:
    void changed();

private:
    void readTable();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
