// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/sidecars/Sidecar.h"

#include "listing/names/DiskName.h"
#include "listing/format/ListFormat.h"

#include <cstdlib>

#include <unistd.h>

// Passes a file's bytes to a publisher opened at construction, and turns a failed commit into a
// reason for the caller. The state is held by reference until then, so it must outlive the
// sidecar. The static helpers work on paths alone: they name the file beside a list, and build
// file and relative URLs from cleaned name lists.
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
    // A caller may pass null when it needs only the result.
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
    // In "/a.b/list" the last dot (2) lies before the last slash (4), so the whole path is kept;
    // "list.html" has no slash (-1) and its dot at 4 gives 4.
    return dot > slash + 1 ? dot : path.size();
}

} // namespace

namespace {

// An absolute path's names, "." and ".." taken away as the system would.
QList<QByteArray> cleanNames(const QByteArray &nativePath)
{
    QByteArray path = nativePath;
    if (!path.startsWith('/')) {
        char *cwd = ::getcwd(nullptr, 0);
        path = QByteArray(cwd ? cwd : "") + '/' + path;
        // With a null buffer getcwd allocates the result, which is freed here; freeing null after
        // a failure does nothing.
        std::free(cwd);
    }
    QList<QByteArray> names;
    for (const QByteArray &name : path.split('/')) {
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            // At the root ".." has nothing to remove and is dropped.
            if (!names.isEmpty())
                names.removeLast();
            continue;
        }
        names.append(name);
    }
    return names;
}

void appendNames(QByteArray &out, const QList<QByteArray> &names, qsizetype from)
{
    for (qsizetype i = from; i < names.size(); ++i) {
        ListFormat::appendEncodedPath(out, names.at(i));
        // Each name ends in a slash, so the result is a folder URL, and no names add nothing.
        out += '/';
    }
}

} // namespace

QByteArray Sidecar::folderFileUrl(const QByteArray &nativeFolder)
{
    QByteArray out = "file:///";
    appendNames(out, cleanNames(nativeFolder), 0);
    return out;
}

QByteArray Sidecar::relativeUrl(const QByteArray &nativeFrom, const QByteArray &nativeTo)
{
    const QList<QByteArray> from = cleanNames(nativeFrom);
    const QList<QByteArray> to = cleanNames(nativeTo);
    qsizetype common = 0;
    // Whole names are compared, so "/Music" and "/Music2" share nothing.
    while (common < from.size() && common < to.size() && from.at(common) == to.at(common))
        ++common;
    QByteArray out;
    for (qsizetype i = common; i < from.size(); ++i)
        out += "../";
    // From "/music/lists" to "/music/Jazz" one name is common: one "../", then "Jazz/".
    appendNames(out, to, common);
    return out;
}

QByteArray Sidecar::folderOf(const QByteArray &nativePath)
{
    const qsizetype slash = nativePath.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    // For "/list.html" the part before the slash would be empty, not the root.
    return slash == 0 ? QByteArrayLiteral("/") : nativePath.left(slash);
}

QString Sidecar::besideList(const QString &listPath, const QString &extension)
{
    return listPath.left(stemEnd(listPath, u'/', u'.')) + u'.' + extension;
}

QByteArray Sidecar::besideList(const QByteArray &nativeListPath, const QByteArray &extension)
{
    return nativeListPath.left(stemEnd(nativeListPath, '/', '.')) + '.' + extension;
}
