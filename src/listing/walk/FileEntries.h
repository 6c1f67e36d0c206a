// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/publish/ListPublisher.h"
#include "listing/MainFormState.h"
#include "listing/details/TrackEntries.h"
#include "listing/names/NamePattern.h"
#include "listing/read/ReadingWork.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVector>

struct FolderContents;
struct FolderEntries;
class TrackSink;

// The bytes a walk of listing type 2 writes for a folder's files, each
// entry after its separator, made from the folder's reading alone: the
// read-ahead's threads make them, so that the walk's own thread writes a
// folder's files as one piece where no status text shows them one by one.
// Const and safe to use from several threads at once.
class FileEntries final : public ReadingWork
{
public:
    // For a run of state whose file list picks its names with pattern,
    // which must be thread-safe (NamePattern::isThreadSafe()).
    // Each of sides makes its lines ahead too (TrackSink::makesAhead()),
    // and outlives the walk; there are at most FolderEntries::mostSides.
    // With entryEnds, where each entry ends is kept too, for the details
    // that follow it.
    FileEntries(const MainFormState &state, const NamePattern &pattern,
                const QVector<const TrackSink *> &sides = {}, bool entryEnds = false);

    // At most this many bytes in one piece, a quarter of the list's own
    // buffer: a folder of more is written as the walk goes through it, so
    // that the list on disk keeps pace with the walk, and the readings made
    // ahead hold a few megabytes of pieces at most (an album's take one or
    // two kilobytes).
    static constexpr qsizetype mostBytes = ListPublisher::bufferSize / 4;

    // Makes into out (empty before) the entries of the files of contents,
    // read from the folder relPath below the source, as its bytes
    // ("Jazz/Live/"; empty for the source itself), and each side's lines.
    // False, and out empty, where they would take more than mostBytes.
    bool append(FolderEntries &out, const QByteArray &relPath,
                const FolderContents &contents) const;
    // With entry ends: the entries append() made, read in place.
    TrackEntries tracks(const FolderEntries &made) const;

    // The entries of a reading made ahead, made where it is read.
    void prepare(const QByteArray &relPath, FolderContents &contents) const override;

private:
    const MainFormState m_state;
    const NamePattern m_pattern;
    const QByteArray m_baseUrl;
    const QByteArray m_sep;
    const QVector<const TrackSink *> m_sides;
    const bool m_entryEnds;
};
