// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/sidecars/PlaylistWriter.h"

#include "listing/names/DiskName.h"
#include "listing/read/FolderReader.h"
#include "listing/format/ListFormat.h"
#include "listing/MainFormState.h"
#include "listing/details/TrackDetails.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

PlaylistWriter::PlaylistWriter(const MainFormState &state, const QByteArray &nativeListPath,
                               const QString &sourcePath, WorkPool *pool)
    : m_links(state.DownAllow)
    , m_file(state, Sidecar::besideList(nativeListPath, QByteArrayLiteral("m3u8")), pool)
    , m_source(sourcePath)
    , m_listFolder(QFileInfo(DiskNames::toText(nativeListPath)).absolutePath())
{
    m_file.write("#EXTM3U\n");
}

namespace {

// A name may hold a line end, which would end the entry's line: the bytes
// of out from from to to have theirs as spaces. In UTF-8 such a byte is
// never part of another character.
void blankLineEnds(QByteArray &out, qsizetype from, qsizetype to)
{
    char *const bytes = out.data();
    for (qsizetype i = from; i < to; ++i) {
        if (bytes[i] == '\n' || bytes[i] == '\r')
            bytes[i] = ' ';
    }
}

} // namespace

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
    blankLineEnds(out, start, out.size());
}

void PlaylistWriter::appendAhead(QByteArray &out, const TrackEntry &entry, bool) const
{
    const TrackInfo *info = entry.details;
    // A track without details, with its link: its lines in one piece.
    if (!info && m_links) {
        const qsizetype title = out.size() + qsizetype(sizeof "#EXTINF:-1,") - 1;
        appendPieces(out, {"#EXTINF:-1,", entry.visibleUtf8, "\n", entry.link, "\n"});
        blankLineEnds(out, title, title + entry.visibleUtf8.size());
        return;
    }
    out += "#EXTINF:";
    // -1: a length not known, as players read it.
    if (info && info->audioRead)
        out += QByteArray::number(info->durationSeconds());
    else
        out += "-1";
    out += ',';
    appendDisplayTitle(out, entry);
    out += '\n';
    const qsizetype path = out.size();
    if (m_links)
        out += entry.link;
    else
        out += m_listFolder
                   .relativeFilePath(
                       FolderReader::childPath(m_source, entry.folder.text + entry.fileName.text))
                   .toUtf8();
    blankLineEnds(out, path, out.size());
    out += '\n';
}

void PlaylistWriter::track(const TrackEntry &entry)
{
    m_line.resize(0);
    appendAhead(m_line, entry, false);
    m_file.write(m_line);
}
