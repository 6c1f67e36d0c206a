// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/details/DetailsOutput.h"

#include "listing/details/DetailsReader.h"
#include "listing/publish/ListPublisher.h"

#include <cstring>

namespace {

// Written bytes are dropped from the front of the buffer once they are at
// least this many and as many as those left, which are then moved: each
// byte is moved about once.
constexpr qsizetype compactBytes = 256 * 1024;
// Room for the entries of the tracks looked at ahead, made at once.
constexpr qsizetype entryBytes = 160;

} // namespace

DetailsOutput::DetailsOutput(ListPublisher &out, DetailsReader &details, TrackTotals &totals)
    : m_out(out)
    , m_details(details)
    , m_totals(totals)
{
    m_pending.reserve(qsizetype(DetailsReader::aheadTracks) * entryBytes);
    m_chunk.reserve(ListPublisher::bufferSize);
}

DetailsOutput::~DetailsOutput()
{
    if (!m_holes.empty())
        m_details.abandon();
}

void DetailsOutput::add(QByteArray &to, QByteArrayView bytes)
{
    // Copied by hand into room kept: this runs a few times for every track.
    const qsizetype at = to.size();
    if (at + bytes.size() > to.capacity())
        to.reserve(2 * (at + bytes.size()));
    to.resize(at + bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(to.data() + at, bytes.data(), size_t(bytes.size()));
}

void DetailsOutput::out(QByteArrayView bytes)
{
    // Gathered and handed on in blocks of the publisher's buffer's size.
    if (m_chunk.size() + bytes.size() > ListPublisher::bufferSize)
        flushChunk();
    if (bytes.size() >= ListPublisher::bufferSize) {
        if (!m_failed && !m_out.write(bytes))
            m_failed = true;
        return;
    }
    add(m_chunk, bytes);
}

void DetailsOutput::outTaken(QByteArray &&bytes)
{
    flushChunk();
    if (!m_failed && !m_out.writeTaken(std::move(bytes)))
        m_failed = true;
}

void DetailsOutput::flushChunk()
{
    if (!m_chunk.isEmpty() && !m_failed && !m_out.write(m_chunk))
        m_failed = true;
    m_chunk.resize(0);
}

bool DetailsOutput::write(QByteArrayView bytes)
{
    if (m_holes.empty())
        out(bytes);
    else
        add(m_pending, bytes);
    return !m_failed;
}

bool DetailsOutput::writeTrack(QByteArrayView entry)
{
    if (m_holes.empty()) {
        out(entry);
        m_base += entry.size();
        m_written = m_base;
    } else {
        add(m_pending, entry);
    }
    m_holes.push_back(Hole {m_base + m_pending.size(), nullptr});
    return drain(false);
}

bool DetailsOutput::writeTracks(const TrackEntries &tracks, DetailsReader::Folder *folder)
{
    if (folder) {
        m_holes.push_back(Hole {m_base + m_pending.size(), folder});
        return drain(false);
    }
    const qint64 at = m_base + m_pending.size();
    add(m_pending, tracks.entries);
    for (qsizetype i = 0; i < tracks.count; ++i)
        m_holes.push_back(Hole {at + tracks.end(i), nullptr});
    return drain(false);
}

bool DetailsOutput::finish()
{
    drain(true);
    flushChunk();
    return !m_failed;
}

bool DetailsOutput::drain(bool all)
{
    while (!m_holes.empty()) {
        const Hole hole = m_holes.front();
        const bool ready = hole.folder ? m_details.folderReady(*hole.folder) : m_details.nextReady();
        if (!all && !ready && m_details.tracksAhead() < m_details.mostAhead())
            break;
        m_holes.pop_front();
        out(QByteArrayView(m_pending).sliced(m_written - m_base, hole.at - m_written));
        m_written = hole.at;
        if (hole.folder) {
            m_details.takeFolder(
                *hole.folder, m_totals, [this](QByteArrayView bytes) { out(bytes); },
                [this](QByteArray &&bytes) { outTaken(std::move(bytes)); });
            continue;
        }
        const DetailsReader::Listed &listed = m_details.takeNext();
        m_totals.add(listed.info);
        out(listed.suffix);
    }
    if (m_holes.empty()) {
        out(QByteArrayView(m_pending).sliced(m_written - m_base));
        m_base += m_pending.size();
        m_written = m_base;
        m_pending.resize(0);
    } else if (const qint64 done = m_written - m_base;
               done >= compactBytes && done >= m_pending.size() - done) {
        // Moved to the front of the room it has, which stays where it is.
        std::memmove(m_pending.data(), m_pending.constData() + done, size_t(m_pending.size() - done));
        m_pending.resize(m_pending.size() - done);
        m_base = m_written;
    }
    return !m_failed;
}
