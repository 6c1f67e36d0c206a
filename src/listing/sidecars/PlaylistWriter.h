// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/sidecars/Sidecar.h"
#include "listing/sidecars/TrackSink.h"


struct MainFormState;

// The list's tracks as an extended M3U playlist in UTF-8, beside the list:
// "#EXTM3U", then for each track "#EXTINF:<seconds>,<artist> - <title>" and
// its download link, or with links off its file URL: the one form that
// players (mpv, VLC) read alike for every name, whatever bytes it holds.
// No name, tag or link can end a line early, and titles show their other
// control characters as the list shows a name's.
class PlaylistWriter final : public TrackSink
{
public:
    // nativeListPath: the list's path as the file system names it; pool:
    // the run's, where it has one (see Sidecar).
    PlaylistWriter(const MainFormState &state, const QByteArray &nativeListPath,
                   const QByteArray &nativeSourcePath, WorkPool *pool);

    void folder(const DiskName &) override {}
    void track(const TrackEntry &entry) override;
    // With links on, a track's lines are its entry's alone.
    bool makesAhead() const override { return m_links; }
    void appendAhead(QByteArray &out, const TrackEntry &entry, bool first) const override;
    void tracksAhead(QByteArray &&lines) override { m_file.writeTaken(std::move(lines)); }
    void sync() override { m_file.sync(); }
    bool publish(QString *reason) override { return m_file.publish(reason); }
    void releaseOld() override { m_file.releaseOld(); }
    QString path() const override { return m_file.path(); }

    // "<artist> - <title>" from the tags; the visible name stands for a
    // missing title, and the artist is left out when there is none.
    // Added to out in UTF-8, line ends as spaces and other control
    // characters as \xNN.
    static void appendDisplayTitle(QByteArray &out, const TrackEntry &entry);

private:
    const bool m_links;
    Sidecar m_file;
    const QByteArray m_sourceUrl; // with links off
    QByteArray m_line; // one entry, its room kept from track to track
};
