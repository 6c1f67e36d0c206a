// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/sidecars/TrackSink.h"

#include <QByteArray>
#include <QString>

class ListPublisher;
struct MainFormState;

// The folders and tracks of the modern page, written into the list itself
// (out is the list's publisher, opened and committed by the run): folders
// nest as <details> in the walk's depth-first order, each folder's tracks
// in one list before its sub-folders. The run writes the opening and the
// closing around what this writes.
class ModernPageWriter final : public TrackSink
{
public:
    ModernPageWriter(const MainFormState &state, ListPublisher &out, const QString &listPath);

    void folder(const DiskName &relPath) override;
    void track(const TrackEntry &entry) override;
    // Without details a track's item is its entry alone: the read-ahead's
    // threads make a folder's items with its reading.
    bool makesAhead() const override { return true; }
    void appendAhead(QByteArray &out, const TrackEntry &entry, bool first) const override;
    void tracksAhead(QByteArray &&lines) override;
    // Closes what is open: after the walk, before the closing.
    void finish();
    // The list's publisher does the rest.
    void sync() override {}
    bool publish(QString *) override { return true; }
    void releaseOld() override {}
    QString path() const override { return m_listPath; }

private:
    void write();
    void endTracks();

    const MainFormState &m_state;
    ListPublisher &m_out;
    const QString m_listPath;
    QByteArray m_baseUrl; // the state's, encoded once
    QByteArray m_href; // the folder at hand's path as it stands in links
    int m_depth = 0; // the folders open
    bool m_tracksOpen = false;
    bool m_headingWritten = false;
    QByteArray m_piece; // room kept from entry to entry
};
