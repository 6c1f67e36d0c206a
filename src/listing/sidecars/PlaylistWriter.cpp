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

// The title that ends out, from from on, in UTF-8, as the list shows a
// name: its line ends as spaces, as ever, and any other control character
// (C0, DEL, C1) as \xNN, so that a player showing the title on a terminal
// is neither moved nor retitled by an ESC of a tag or a name.
void showTitle(QByteArray &out, qsizetype from)
{
    blankLineEnds(out, from, out.size());
    bool control = false;
    for (qsizetype i = from; i < out.size() && !control; ++i) {
        const uchar c = uchar(out.at(i));
        // U+0080 to U+009F are 0xC2 0x80 to 0xC2 0x9F in UTF-8.
        control = c < 0x20 || c == 0x7f
            || (c == 0xc2 && i + 1 < out.size() && uchar(out.at(i + 1)) <= 0x9f);
    }
    if (!control)
        return;
    const QString shown = DiskNames::printable(
        QString::fromUtf8(out.constData() + from, out.size() - from));
    out.truncate(from);
    out += shown.toUtf8();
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
    showTitle(out, start);
}

void PlaylistWriter::appendAhead(QByteArray &out, const TrackEntry &entry, bool) const
{
    const TrackInfo *info = entry.details;
    // A track without details, with its link: its lines in one piece.
    if (!info && m_links) {
        const qsizetype title = out.size() + qsizetype(sizeof "#EXTINF:-1,") - 1;
        appendPieces(out, {"#EXTINF:-1,", entry.visibleUtf8});
        showTitle(out, title);
        appendPieces(out, {"\n", entry.link, "\n"});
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
