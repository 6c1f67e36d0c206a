// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/PlaylistWriter.h"

#include "listing/DiskName.h"
#include "listing/FolderReader.h"
#include "listing/ListFormat.h"
#include "listing/MainFormState.h"
#include "listing/TrackDetails.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

// Builds an M3U playlist beside the list: the constructor writes the header, so it comes before
// every entry, and each track() call then adds two lines, one with length and display title, one
// with the track's location. That location is the entry's link when DownAllow is set, otherwise a
// path relative to the list's own folder.
PlaylistWriter::PlaylistWriter(const MainFormState &state, const QByteArray &nativeListPath,
                               const QString &sourcePath)
    : m_state(state)
    , m_file(state, Sidecar::besideList(nativeListPath, QByteArrayLiteral("m3u8")))
    , m_source(sourcePath)
    , m_listFolder(QFileInfo(DiskNames::toText(nativeListPath)).absolutePath())
{
    m_file.write("#EXTM3U\n");
}

// Appends to out without clearing it. With no details or an empty title, the visible file name
// stands in, after the artist if one is known.
void PlaylistWriter::appendDisplayTitle(QByteArray &out, const TrackEntry &entry)
{
    const TrackInfo *info = entry.details;
    if (info && !info->artist.isEmpty()) {
        out += info->artist.toUtf8();
        out += " - ";
    }
    const qsizetype start = out.size();
    if (info && !info->title.isEmpty())
        out += info->title.toUtf8();
    else
        out += entry.visibleUtf8;
    // A name may hold a line end, which would end the entry's line; in UTF-8
    // its byte is never part of another character.
    for (qsizetype i = start; i < out.size(); ++i) {
        // Replaced one for one, so the size stays the same: "\r\n" becomes two spaces.
        if (out.at(i) == '\n' || out.at(i) == '\r')
            out[i] = ' ';
    }
}

// A 215-second track gives "#EXTINF:215,Artist - Title", then its location.
void PlaylistWriter::track(const TrackEntry &entry)
{
    const TrackInfo *info = entry.details;
    // Emptied rather than replaced, so its memory can serve the next track.
    m_line.resize(0);
    m_line += "#EXTINF:";
    // -1: a length not known, as players read it.
    if (info && info->audioRead)
        m_line += QByteArray::number(info->durationSeconds());
    else
        m_line += "-1";
    m_line += ',';
    appendDisplayTitle(m_line, entry);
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
