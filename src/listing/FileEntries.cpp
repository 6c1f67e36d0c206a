// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/FileEntries.h"

#include "listing/DiskName.h"
#include "listing/FolderReader.h"
#include "listing/ListFormat.h"
#include "listing/TrackSink.h"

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
{}

// Appends one folder's result as a block that tracks() and parts() take apart from its end. They
// cut from the first byte of the array as well, so hand them one successful call's output alone,
// not several folders joined. On false, out is back to the length it came with.
bool FileEntries::append(QByteArray &out, const QByteArray &relPath,
                         const FolderContents &contents) const
{
    // Sizes and offsets below count from here, as out may already hold other bytes.
    const qsizetype start = out.size();
    // The folder's part of the links is ASCII: one conversion for all its files.
    const QByteArray href = ListFormat::hrefPath(m_state, relPath).toLatin1();
    const QString folder = m_sides.isEmpty() ? QString() : DiskNames::toText(relPath);
    QVarLengthArray<QByteArray, 2> sideLines(m_sides.size());
    TrackEntryRoom room;
    QVarLengthArray<qint64, 64> ends;
    QByteArray names;
    QVarLengthArray<qint64, 64> nameEnds;
    bool first = true;
    const auto fail = [&] {
        // Nor the room they took.
        if (start == 0)
            out = QByteArray();
        else
            out.truncate(start);
        return false;
    };
    const qsizetype count = contents.files.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString &name = contents.files.at(i);
        // Skipped before the separator is written, so separators and entries stay equal in number.
        if (!m_pattern.matches(name))
            continue;
        const DiskName diskName {contents.fileBytes.at(i), name};
        out += m_sep;
        ListFormat::appendFileEntry(out, m_state, m_baseUrl, href, diskName);
        // The limit is for this folder's share and is tested after each entry, so out may briefly
        // pass it before being cut back.
        if (out.size() - start > mostBytes)
            return fail();
        if (m_entryEnds) {
            // Both lists hold running ends, not lengths: entries of 30 and 25 bytes give 30 and
            // 55, names of 5 and 7 bytes give 5 and 12. Item i starts where item i - 1 ends.
            ends.append(out.size() - start);
            names += diskName.bytes;
            nameEnds.append(names.size());
        }
        if (m_sides.isEmpty())
            continue;
        // The track as the walk tells the files beside the list of it, its
        // link before HTML escaping.
        const TrackEntry entry
            = room.make(folder, relPath, diskName, m_state.DownAllow, m_state.BaseUrl, nullptr);
        for (qsizetype s = 0; s < m_sides.size(); ++s) {
            m_sides.at(s)->appendAhead(sideLines[s], entry, first);
            if (sideLines[s].size() > mostBytes)
                return fail();
        }
        // Changed only after the loop over the sides, so each of them gets the same value for the
        // first matching file.
        first = false;
    }
    if (m_entryEnds) {
        // Then the names, where the entries and the names end, and how many
        // there are, at the end.
        out += names;
        // Taken before the name ends join the same array, which doubles its length. The two files
        // above give the trailer 30, 55, 5, 12, 2: five numbers, 40 bytes.
        const qint64 count = ends.size();
        ends.append(nameEnds.constData(), nameEnds.size());
        ends.append(count);
        out.append(reinterpret_cast<const char *>(ends.constData()),
                   qsizetype(ends.size() * sizeof(qint64)));
    }
    if (m_sides.isEmpty())
        return true;
    // Then each side's lines, and the sizes of all parts, at the end.
    QVarLengthArray<qint64, 3> sizes;
    // The first size covers everything appended so far, and one size per side follows.
    sizes.append(out.size() - start);
    for (const QByteArray &lines : sideLines) {
        out += lines;
        sizes.append(lines.size());
    }
    out.append(reinterpret_cast<const char *>(sizes.constData()),
               qsizetype(sizes.size() * sizeof(qint64)));
    return true;
}

qint64 FileEntries::Tracks::at(const char *values, qsizetype i)
{
    qint64 value = 0;
    // Copied bytewise because the numbers follow text of any length and may lie at an unaligned
    // address.
    std::memcpy(&value, values + i * qsizetype(sizeof value), sizeof value);
    return value;
}

// The result points into made, which must outlive it unchanged. Without entry ends, with sides, or
// with too few bytes for a count, it comes back as constructed.
FileEntries::Tracks FileEntries::tracks(const QByteArray &made) const
{
    Tracks tracks;
    if (!m_entryEnds || !m_sides.isEmpty() || made.size() < qsizetype(sizeof(qint64)))
        return tracks;
    qint64 count = 0;
    std::memcpy(&count, made.constData() + made.size() - sizeof count, sizeof count);
    // Steps back over both lists and the count: for two files (2 * 2 + 1) * 8 = 40 bytes.
    const char *trailer = made.constData() + made.size() - (2 * count + 1) * qint64(sizeof count);
    tracks.count = count;
    tracks.ends = trailer;
    tracks.nameEnds = trailer + count * qint64(sizeof count);
    const qint64 entries = count > 0 ? tracks.end(count - 1) : 0;
    tracks.entries = QByteArrayView(made).first(entries);
    tracks.names = made.constData() + entries;
    return tracks;
}

QVector<QByteArrayView> FileEntries::parts(const QByteArray &made) const
{
    QVector<QByteArrayView> out;
    if (m_entryEnds && m_sides.isEmpty()) {
        out.append(tracks(made).entries);
        return out;
    }
    if (m_sides.isEmpty()) {
        out.append(made);
        return out;
    }
    const qsizetype count = m_sides.size() + 1;
    const qsizetype trailer = count * qsizetype(sizeof(qint64));
    // With one side, 55 bytes of entries and 20 of its lines make 91 bytes in all: the sizes start
    // at 91 - 16 = 75, and the parts are bytes 0 to 55 and 55 to 75.
    const char *sizes = made.constData() + made.size() - trailer;
    qsizetype at = 0;
    for (qsizetype i = 0; i < count; ++i) {
        qint64 size = 0;
        std::memcpy(&size, sizes + i * qsizetype(sizeof(qint64)), sizeof size);
        out.append(QByteArrayView(made).sliced(at, size));
        at += size;
    }
    return out;
}
