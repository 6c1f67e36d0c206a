// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/sidecars/PlaylistWriter.h"

#include "listing/names/DiskName.h"
#include "listing/format/ListFormat.h"
#include "listing/MainFormState.h"
#include "listing/details/TrackDetails.h"


using namespace Qt::StringLiterals;

PlaylistWriter::PlaylistWriter(const MainFormState &state, const QByteArray &nativeListPath,
                               const QByteArray &nativeSourcePath, WorkPool *pool)
    : m_links(state.DownAllow)
    , m_file(state, Sidecar::besideList(nativeListPath, QByteArrayLiteral("m3u8")), pool)
    , m_sourceUrl(m_links ? QByteArray() : Sidecar::folderFileUrl(nativeSourcePath))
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
    const qsizetype start = out.size();
    if (info && !info->artist.isEmpty()) {
        out += info->artist.toUtf8();
        out += " - ";
    }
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
        blankLineEnds(out, out.size() - 1 - entry.link.size(), out.size() - 1);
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
    const qsizetype link = out.size();
    if (m_links) {
        out += entry.link;
    } else {
        out += m_sourceUrl;
        ListFormat::appendEncodedPath(out, entry.folder.bytes);
        ListFormat::appendEncodedPath(out, entry.fileName.bytes);
    }
    // A base URL may hold a line end too.
    blankLineEnds(out, link, out.size());
    out += '\n';
}

void PlaylistWriter::track(const TrackEntry &entry)
{
    m_line.resize(0);
    appendAhead(m_line, entry, false);
    m_file.write(m_line);
}
