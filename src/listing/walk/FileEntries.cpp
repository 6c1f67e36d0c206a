// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/walk/FileEntries.h"

#include "listing/names/DiskName.h"
#include "listing/read/FolderReader.h"
#include "listing/format/ListFormat.h"
#include "listing/sidecars/TrackSink.h"

#include <QVarLengthArray>

#include <cstring>

FileEntries::FileEntries(const MainFormState &state, const NamePattern &pattern,
                         const QVector<const TrackSink *> &sides, bool entryEnds)
    : m_state(state)
    , m_pattern(pattern)
    , m_baseUrl(ListFormat::encode(state.BaseUrl))
    , m_sep(ListFormat::encode(state.Sep))
    , m_sides(sides)
    , m_entryEnds(entryEnds)
{
    Q_ASSERT(sides.size() <= FolderEntries::mostSides);
}

bool FileEntries::append(FolderEntries &made, const QByteArray &relPath,
                         const FolderContents &contents) const
{
    QByteArray &out = made.entries;
    // The folder's part of the links is ASCII: one conversion for all its files.
    QByteArray href;
    ListFormat::appendHrefPath(href, m_state, relPath);
    const DiskName folder
        = m_sides.isEmpty() ? DiskName() : DiskName {relPath, DiskNames::toText(relPath)};
    TrackEntryRoom room;
    QVarLengthArray<qint64, 64> ends;
    QByteArray names;
    QVarLengthArray<qint64, 64> nameEnds;
    bool first = true;
    // Room for the files after the first, guessed from it: a buffer grown
    // by appends is copied again at each doubling. Three more besides: an
    // entry is given room for its worst case while it is made (every byte
    // of its name escaped), and the last would otherwise grow the buffer
    // of nearly every folder.
    const auto makeRoom = [](QByteArray &bytes, qsizetype filesLeft) {
        bytes.reserve(qMin(bytes.size() * (filesLeft + 4), mostBytes + bytes.size()));
    };
    const auto fail = [&] {
        // Nor the room they took.
        made = FolderEntries();
        return false;
    };
    const qsizetype count = contents.files.size();
    for (qsizetype i = 0; i < count; ++i) {
        const DiskName &diskName = contents.files.at(i);
        if (!m_pattern.matches(diskName.text))
            continue;
        out += m_sep;
        ListFormat::appendFileEntry(out, m_state, m_baseUrl, href, diskName);
        if (out.size() > mostBytes)
            return fail();
        if (first)
            makeRoom(out, count - i - 1);
        if (m_entryEnds) {
            ends.append(out.size());
            names += diskName.bytes;
            nameEnds.append(names.size());
        }
        if (m_sides.isEmpty()) {
            first = false;
            continue;
        }
        // The track as the walk tells the files beside the list of it, its
        // link before HTML escaping.
        const TrackEntry entry
            = room.make(folder, diskName, m_state.DownAllow, m_state.BaseUrl, nullptr);
        for (qsizetype s = 0; s < m_sides.size(); ++s) {
            QByteArray &lines = made.sideLines[std::size_t(s)];
            m_sides.at(s)->appendAhead(lines, entry, first);
            if (lines.size() > mostBytes)
                return fail();
            if (first)
                makeRoom(lines, count - i - 1);
        }
        first = false;
    }
    if (m_entryEnds) {
        // Then the names, and where the entries and the names end; how
        // many there are goes with the bytes.
        made.tracks = ends.size();
        made.entriesBytes = out.size();
        out += names;
        ends.append(nameEnds.constData(), nameEnds.size());
        out.append(reinterpret_cast<const char *>(ends.constData()),
                   qsizetype(ends.size() * sizeof(qint64)));
    }
    // The room left over given back, in place, by the thread that made the
    // bytes, for the next folder it reads: a watching process holds the
    // entries of the whole tree, and with its room, a third more memory
    // that the walk would have to ask the system for, page by page.
    out.squeeze();
    for (QByteArray &lines : made.sideLines)
        lines.squeeze();
    return true;
}

TrackEntries FileEntries::tracks(const FolderEntries &made) const
{
    // Found from the counts alone: the bytes were made on another core, and
    // the thread that asks need not read them.
    TrackEntries tracks;
    const QByteArray &bytes = made.entries;
    if (!m_entryEnds || !m_sides.isEmpty())
        return tracks;
    const qsizetype count = made.tracks;
    const char *trailer = bytes.constData() + bytes.size() - 2 * count * qsizetype(sizeof(qint64));
    tracks.count = count;
    tracks.ends = trailer;
    tracks.nameEnds = trailer + count * qsizetype(sizeof(qint64));
    tracks.entries = QByteArrayView(bytes).first(made.entriesBytes);
    tracks.names = bytes.constData() + made.entriesBytes;
    return tracks;
}

void FileEntries::prepare(const QByteArray &relPath, FolderContents &contents) const
{
    contents.fileEntriesMade = append(contents.fileEntries, relPath, contents)
        ? FolderContents::Entries::Made
        : FolderContents::Entries::TooMany;
}
