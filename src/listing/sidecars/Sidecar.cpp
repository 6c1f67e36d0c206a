// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/sidecars/Sidecar.h"

#include "listing/names/DiskName.h"
#include "listing/format/ListFormat.h"

Sidecar::Sidecar(const MainFormState &state, const QByteArray &nativePath, WorkPool *pool)
    : m_state(state)
    , m_path(DiskNames::toText(nativePath))
{
    // A failure here is kept by the publisher and told by publish().
    m_publisher.open(nativePath, pool);
}

void Sidecar::write(QByteArrayView bytes)
{
    m_publisher.write(bytes);
}

bool Sidecar::publish(QString *reason)
{
    if (m_publisher.commit(ListPublisher::OldFile::Keep))
        return true;
    m_publisher.cancel();
    if (reason) {
        *reason = m_publisher.error() == ListPublisher::Error::Refused
            ? ListFormat::refusedTargetReason(m_state, m_publisher.target())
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
