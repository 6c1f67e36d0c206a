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

QString PlaylistWriter::link(const MainFormState &state, const QByteArray &folder,
                             const DiskName &fileName)
{
    // The list's own link: the file as it is on disk, its whole name.
    return state.BaseUrl + ListFormat::encodePath(folder) + ListFormat::encodePath(fileName.bytes);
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
    // -1: a length not known, as players read it.
    const QString seconds
        = info && info->audioRead ? QString::number(info->durationSeconds()) : u"-1"_s;
    const QString location = m_state.DownAllow
        ? link(m_state, entry.folderBytes, entry.fileName)
        : m_listFolder.relativeFilePath(
            FolderReader::childPath(m_source, entry.folder + entry.fileName.text));
    m_file.write(
        (u"#EXTINF:"_s + seconds + u',' + displayTitle(entry) + u'\n' + location + u'\n').toUtf8());
}
