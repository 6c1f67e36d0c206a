// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/Sidecar.h"

#include "listing/DiskName.h"
#include "listing/ListFormat.h"

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

Sidecar::Sidecar(const MainFormState &state, const QByteArray &nativePath)
    : m_state(state)
    , m_path(DiskNames::toText(nativePath))
{
    // A failure here is kept by the publisher and told by publish().
    m_publisher.open(nativePath);
#ifndef Q_OS_WIN
    // The rename that publishes the new file frees the old one's pages
    // there and then, milliseconds for a large index: they are let go of
    // now, by a thread of its own, while the walk goes. The old file stays
    // whole on disk, read from there until it is replaced.
    if (m_publisher.target().exists())
        m_unloading = std::thread([old = m_publisher.target().nativePath] {
            const int fd = ::open(old.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                return;
            if (::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {}
            ::close(fd);
        });
#endif
}

Sidecar::~Sidecar()
{
    if (m_unloading.joinable())
        m_unloading.join();
}

void Sidecar::write(QByteArrayView bytes)
{
    m_publisher.write(bytes);
}

bool Sidecar::publish(QString *reason)
{
    if (m_unloading.joinable())
        m_unloading.join();
    if (m_publisher.commit())
        return true;
    m_publisher.cancel();
    if (reason) {
        *reason = m_publisher.error() == ListPublisher::Error::Refused
            ? ListFormat::refusedTargetReason(m_state, m_publisher.target().kind)
            : m_publisher.errorString();
    }
    return false;
}

namespace {

// The length of the stem of the last name of path: all of it when the name
// has no dot but at its start ("list", ".list").
template<typename Path, typename Char>
qsizetype stemEnd(const Path &path, Char slashChar, Char dotChar)
{
    const qsizetype slash = path.lastIndexOf(slashChar);
    const qsizetype dot = path.lastIndexOf(dotChar);
    return dot > slash + 1 ? dot : path.size();
}

} // namespace

QString Sidecar::besideList(const QString &listPath, const QString &extension)
{
    return listPath.left(stemEnd(listPath, u'/', u'.')) + u'.' + extension;
}

QByteArray Sidecar::besideList(const QByteArray &nativeListPath, const QByteArray &extension)
{
    return nativeListPath.left(stemEnd(nativeListPath, '/', '.')) + '.' + extension;
}
