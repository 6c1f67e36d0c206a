// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/details/DetailsReader.h"
#include "listing/details/TrackEntries.h"
#include "listing/details/TrackFormat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVector>

#include <deque>

class ListPublisher;

// The list's bytes on their way to the file while the details of its tracks
// are made ahead by the pool's tasks: a track's entry waits, with what comes
// after it, until its details are there, so that the walk goes on instead of
// waiting for each; it waits only when DetailsReader::mostAhead() are
// outstanding. The details come in the order the reader expects them.
class DetailsOutput final
{
public:
    // The totals of the tracks written are added to totals.
    DetailsOutput(ListPublisher &out, DetailsReader &details, TrackTotals &totals);
    // Left with tracks still waiting (a write failed): their folders go with
    // it, so the reader's tasks are stopped first.
    ~DetailsOutput();
    DetailsOutput(const DetailsOutput &) = delete;
    DetailsOutput &operator=(const DetailsOutput &) = delete;

    // Any piece of the list. False once a write failed.
    bool write(QByteArrayView bytes);
    // A track's entry, its details to follow it.
    bool writeTrack(QByteArrayView entry);
    // A folder's entries, made as one piece; each ends at one of ends, and
    // its track's details follow it.
    // With folder, they come joined to their details (or one by one when
    // they could not be).
    bool writeTracks(const TrackEntries &tracks, DetailsReader::Folder *folder);
    // Writes what waits, with the details of every track.
    bool finish();

private:
    bool drain(bool all);
    void out(QByteArrayView bytes);
    // Bytes handed on whole, after those gathered before them.
    void outTaken(QByteArray &&bytes);
    void flushChunk();
    static void add(QByteArray &to, QByteArrayView bytes);

    ListPublisher &m_out;
    DetailsReader &m_details;
    TrackTotals &m_totals;
    // Bytes not written yet; m_pending[0] is the list's byte at m_base.
    QByteArray m_pending;
    qint64 m_base = 0;
    qint64 m_written = 0; // the list's bytes up to here are written
    // Where each waiting track's details go, or a folder's entries with
    // their details, joined or not.
    struct Hole
    {
        qint64 at = 0;
        DetailsReader::Folder *folder = nullptr;
    };
    std::deque<Hole> m_holes;
    QByteArray m_chunk; // written, on its way to the publisher
    bool m_failed = false;
};
