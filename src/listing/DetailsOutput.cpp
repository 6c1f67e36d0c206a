// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/DetailsOutput.h"

#include "listing/DetailsReader.h"
#include "listing/ListPublisher.h"

namespace {

// Written bytes are dropped from the front of the buffer once they are at
// least this many and as many as those left, which are then moved: each
// byte is moved about once.
constexpr qint64 compactBytes = 256 * 1024;
// Room for the entries of the tracks looked at ahead, made at once.
constexpr qsizetype entryBytes = 160;

} // namespace

DetailsOutput::DetailsOutput(ListPublisher &out, DetailsReader &details, TrackTotals &totals)
    : m_out(out)
    , m_details(details)
    , m_totals(totals)
{
    m_pending.reserve(qsizetype(DetailsReader::aheadTracks) * entryBytes);
}

bool DetailsOutput::out(QByteArrayView bytes)
{
    if (!m_failed && !m_out.write(bytes))
        m_failed = true;
    return !m_failed;
}

bool DetailsOutput::write(QByteArrayView bytes)
{
    if (m_holes.empty())
        return out(bytes);
    m_pending.append(bytes);
    return !m_failed;
}

bool DetailsOutput::writeTrack(QByteArrayView entry)
{
    if (m_holes.empty()) {
        out(entry);
        m_base += entry.size();
        m_written = m_base;
    } else {
        m_pending.append(entry);
    }
    m_holes.push_back(m_base + m_pending.size());
    return drain(false);
}

bool DetailsOutput::finish()
{
    return drain(true);
}

bool DetailsOutput::drain(bool all)
{
    while (!m_holes.empty()
           && (all || m_details.nextReady() || m_holes.size() >= DetailsReader::aheadTracks)) {
        const qint64 at = m_holes.front();
        m_holes.pop_front();
        const DetailsReader::Listed &listed = m_details.takeNext();
        m_totals.add(listed.info);
        out(QByteArrayView(m_pending).sliced(m_written - m_base, at - m_written));
        out(listed.suffix);
        m_written = at;
    }
    if (m_holes.empty()) {
        out(QByteArrayView(m_pending).sliced(m_written - m_base));
        m_base += m_pending.size();
        m_written = m_base;
        m_pending.resize(0);
    } else if (const qint64 done = m_written - m_base;
               done >= compactBytes && done >= m_pending.size() - done) {
        m_pending.remove(0, m_written - m_base);
        m_base = m_written;
    }
    return !m_failed;
}
