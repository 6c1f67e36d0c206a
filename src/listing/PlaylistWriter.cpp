// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/PlaylistWriter.h"

#include "listing/DiskName.h"
#include "listing/FolderReader.h"
#include "listing/ListFormat.h"
#include "listing/MainFormState.h"
#include "listing/TrackDetails.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

PlaylistWriter::PlaylistWriter(const MainFormState &state, const QByteArray &nativeListPath,
                               const QString &sourcePath)
    : m_state(state)
    , m_file(state, Sidecar::besideList(nativeListPath, QByteArrayLiteral("m3u8")))
    , m_source(sourcePath)
    , m_listFolder(QFileInfo(DiskNames::toText(nativeListPath)).absolutePath())
{
    m_file.write("#EXTM3U\n");
}

QString PlaylistWriter::displayTitle(const TrackEntry &entry)
{
    const TrackInfo *info = entry.details;
    QString title = info && !info->title.isEmpty() ? info->title : entry.visibleName;
    // A name may hold a line end, which would end the entry's line.
    for (QChar &c : title) {
        if (c == u'\n' || c == u'\r')
            c = u' ';
    }
    if (!info || info->artist.isEmpty())
        return title;
    return info->artist + u" - "_s + title;
}

void PlaylistWriter::track(const TrackEntry &entry)
{
    const TrackInfo *info = entry.details;
    m_line.clear();
    m_line += "#EXTINF:";
    // -1: a length not known, as players read it.
    if (info && info->audioRead)
        m_line += QByteArray::number(info->durationSeconds());
    else
        m_line += "-1";
    m_line += ',';
    m_line += displayTitle(entry).toUtf8();
    m_line += '\n';
    if (m_state.DownAllow)
        m_line += entry.link;
    else
        m_line += m_listFolder
                      .relativeFilePath(
                          FolderReader::childPath(m_source, entry.folder + entry.fileName.text))
                      .toUtf8();
    m_line += '\n';
    m_file.write(m_line);
}
