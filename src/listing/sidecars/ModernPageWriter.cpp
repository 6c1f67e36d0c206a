// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/sidecars/ModernPageWriter.h"

#include "listing/MainFormState.h"
#include "listing/details/TrackFormat.h"
#include "listing/format/ListFormat.h"
#include "listing/format/ModernPage.h"
#include "listing/publish/ListPublisher.h"

ModernPageWriter::ModernPageWriter(const MainFormState &state, ListPublisher &out,
                                   const QString &listPath)
    : m_state(state)
    , m_out(out)
    , m_listPath(listPath)
    , m_baseUrl(ListFormat::encode(state.BaseUrl))
{}

void ModernPageWriter::folder(const DiskName &relPath)
{
    // "Jazz/Live/" is two levels down; the source itself is none.
    const int depth = int(relPath.bytes.count('/'));
    m_href.resize(0);
    ListFormat::appendHrefPath(m_href, m_state, relPath.bytes);
    if (depth == 0)
        return;
    m_piece.resize(0);
    endTracks();
    if (!m_headingWritten) {
        m_headingWritten = true;
        m_piece += ModernPage::foldersHeading(m_state);
    }
    // Depth first: every folder open at this depth or below is done.
    for (; m_depth >= depth; --m_depth)
        ModernPage::appendFolderEnd(m_piece);
    const QByteArray bytes = relPath.bytes.chopped(1);
    const QString text = relPath.text.endsWith(u'/') ? relPath.text.chopped(1) : relPath.text;
    const DiskName name {bytes.mid(bytes.lastIndexOf('/') + 1), text.mid(text.lastIndexOf(u'/') + 1)};
    ModernPage::appendFolderStart(m_piece, m_state, name, depth == 1);
    m_depth = depth;
    write();
}

void ModernPageWriter::track(const TrackEntry &entry)
{
    m_piece.resize(0);
    if (!m_tracksOpen) {
        m_tracksOpen = true;
        ModernPage::appendTracksStart(m_piece);
    }
    const QByteArray details = entry.details
        ? ListFormat::encode(TrackFormat::detailsSuffix(m_state, *entry.details))
        : QByteArray();
    ModernPage::appendTrack(m_piece, m_state, m_baseUrl, m_href, entry.fileName, details);
    write();
}

void ModernPageWriter::appendAhead(QByteArray &out, const TrackEntry &entry, bool first) const
{
    // A folder's tracks come together, after folder() closed the list of
    // the one before: its first track opens its own.
    if (first)
        ModernPage::appendTracksStart(out);
    QByteArray href;
    ListFormat::appendHrefPath(href, m_state, entry.folder.bytes);
    ModernPage::appendTrack(out, m_state, m_baseUrl, href, entry.fileName, QByteArrayView());
}

void ModernPageWriter::tracksAhead(QByteArray &&lines)
{
    if (lines.isEmpty())
        return;
    m_tracksOpen = true;
    m_out.writeTaken(std::move(lines));
}

void ModernPageWriter::finish()
{
    m_piece.resize(0);
    endTracks();
    for (; m_depth > 0; --m_depth)
        ModernPage::appendFolderEnd(m_piece);
    write();
}

void ModernPageWriter::endTracks()
{
    if (m_tracksOpen)
        ModernPage::appendTracksEnd(m_piece);
    m_tracksOpen = false;
}

void ModernPageWriter::write()
{
    // A failure stays with the publisher, whose commit then fails.
    m_out.write(m_piece);
}
