// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/controls/Volumes.h"

#include <QDir>
#include <QSocketNotifier>
#include <QStorageInfo>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Volumes {

namespace {

// Turns the mounted file systems into the short list a drive box offers, and finds which entry a
// path lies on. The raw mounts from mounted() go through pickable(), which filters, sorts and
// labels them, and holding() searches the result; none of these keeps state. MountWatch stands
// apart: its signal carries no data, so a receiver has to call mounted() again.
bool isPseudo(const QByteArray &type)
{
    static constexpr const char *pseudo[] = {
        "autofs", "binfmt_misc", "bpf",        "cgroup",  "cgroup2",   "configfs",   "debugfs",
        "devpts", "devtmpfs",    "efivarfs",   "fusectl", "hugetlbfs", "mqueue",     "nsfs",
        "proc",   "pstore",      "securityfs", "sysfs",   "tracefs",   "rpc_pipefs",
    };
    return std::any_of(std::begin(pseudo), std::end(pseudo),
                       [&](const char *p) { return type == p; });
}

bool isMediaPath(const QString &path)
{
    for (const QString &prefix : {u"/media/"_s, u"/run/media/"_s, u"/mnt/"_s}) {
        // Something must follow the prefix: /mnt/usb passes, /mnt does not.
        if (path.startsWith(prefix) && path.size() > prefix.size())
            return true;
    }
    return false;
}

bool contains(const QString &root, const QString &path)
{
    // The root is handled apart, since the test below would look for a leading double slash.
    if (root == u"/"_s)
        return path.startsWith(u'/');
    // The added slash keeps /mnt/usb from claiming /mnt/usb2.
    return path == root || path.startsWith(root + u'/');
}

// The name is added only where it differs from the last folder: /mnt/a named DATA gives "/mnt/a
// [DATA]", /mnt/DATA stays bare.
QString mediaLabel(const MountPoint &mount)
{
    const QString last = mount.path.section(u'/', -1);
    if (mount.name.isEmpty() || mount.name == last)
        return mount.path;
    return mount.path + u" ["_s + mount.name + u']';
}

} // namespace

QVector<MountPoint> mounted()
{
    QVector<MountPoint> mounts;
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &volume : volumes)
        mounts.append({volume.rootPath(), volume.fileSystemType(), volume.name()});
    return mounts;
}

QVector<Volume> pickable(const QVector<MountPoint> &mounts, const QString &home)
{
    QVector<Volume> out {{u"/"_s, u"/"_s}};
    const QString homePath = QDir::cleanPath(home);
    // A home of / would list the root twice.
    if (!home.isEmpty() && homePath != u"/"_s)
        out.append({homePath, homePath});

    QVector<MountPoint> media;
    for (const MountPoint &mount : mounts) {
        const QString path = QDir::cleanPath(mount.path);
        if (!isMediaPath(path) || isPseudo(mount.fileSystemType) || path == homePath)
            continue;
        MountPoint cleaned = mount;
        cleaned.path = path;
        media.append(cleaned);
    }
    std::sort(media.begin(), media.end(),
              [](const MountPoint &a, const MountPoint &b) { return a.path < b.path; });
    for (const MountPoint &mount : std::as_const(media)) {
        // Sorting put equal paths side by side, so a look at the last entry is enough to drop
        // repeats.
        if (out.constLast().path != mount.path)
            out.append({mount.path, mediaLabel(mount)});
    }
    return out;
}

int holding(const QVector<Volume> &volumes, const QString &path)
{
    int best = -1;
    for (int i = 0; i < volumes.size(); ++i) {
        // With / and /mnt/usb, the path /mnt/usb/a gives index 1; on equal lengths the earlier
        // entry stays.
        if (contains(volumes.at(i).path, path)
            && (best < 0 || volumes.at(i).path.size() > volumes.at(best).path.size()))
            best = i;
    }
    return best;
}

} // namespace Volumes

MountWatch::MountWatch(QObject *parent)
    : QObject(parent)
    , m_fd(::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC))
{
    // Without the table there is no notifier, and changed() is never sent.
    if (m_fd < 0)
        return;
    readTable();
    // A change of the table shows as an exceptional condition on it.
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        readTable();
        Q_EMIT changed();
    });
}

MountWatch::~MountWatch()
{
    // Deleted here and not left to QObject, which would destroy it only after the descriptor is
    // closed.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void MountWatch::readTable()
{
    // The bytes are thrown away; the seek is needed because the last pass left the offset at the
    // end.
    char buffer[4096];
    ::lseek(m_fd, 0, SEEK_SET);
    while (::read(m_fd, buffer, sizeof buffer) > 0) {}
}
