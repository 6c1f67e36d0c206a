// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <cstring>

// A folder's track entries made as one piece, read in place: the entries'
// bytes, where each ends, and the tracks' names as the folder holds them.
// Whoever makes the entries fills it in; the details join each entry to its
// track's details by it.
struct TrackEntries
{
    QByteArrayView entries;
    qsizetype count = 0;
    const char *ends = nullptr; // count of them: where each entry ends in entries
    const char *names = nullptr; // the names as the folder holds them, one after the other
    const char *nameEnds = nullptr; // count of them: where each ends in names

    qint64 end(qsizetype i) const { return at(ends, i); }
    QByteArrayView name(qsizetype i) const
    {
        const qint64 from = i == 0 ? 0 : at(nameEnds, i - 1);
        return QByteArrayView(names + from, at(nameEnds, i) - from);
    }

private:
    static qint64 at(const char *values, qsizetype i)
    {
        qint64 value = 0;
        std::memcpy(&value, values + i * qsizetype(sizeof value), sizeof value);
        return value;
    }
};
