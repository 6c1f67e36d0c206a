// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/sidecars/Sidecar.h"
#include "listing/sidecars/TrackSink.h"

#include <QDateTime>

struct MainFormState;

// The list as one JSON object beside it: the generator and its version, the
// moment of the run (left out with the date-and-time line off), the base
// URL, and the folders in list order with their tracks. Every path in it is
// relative to the source, as text; each folder and track also has its href,
// the relative URL from the index's folder to it, made of its bytes, which
// names it exactly where its text cannot (a name that is no UTF-8);
// docs/quillorn-index.schema.json describes it.
class JsonIndexWriter final : public TrackSink
{
public:
    // nativeListPath: the list's path as the file system names it; pool:
    // the run's, where it has one (see Sidecar).
    JsonIndexWriter(const MainFormState &state, const QByteArray &nativeListPath,
                    const QByteArray &nativeSourcePath, const QDateTime &moment, WorkPool *pool);

    void folder(const DiskName &relPath) override;
    void track(const TrackEntry &entry) override;
    bool makesAhead() const override { return true; }
    void appendAhead(QByteArray &out, const TrackEntry &entry, bool first) const override;
    void tracksAhead(QByteArray &&lines) override;
    void sync() override;
    bool publish(QString *reason) override;
    void releaseOld() override { m_file.releaseOld(); }
    QString path() const override { return m_file.path(); }

    // text as a JSON string in UTF-8, quotes included.
    static QByteArray quoted(const QString &text);
    static QByteArray quoted(const QByteArray &utf8);
    // The same, added to out.
    static void appendQuoted(QByteArray &out, QByteArrayView utf8);

private:
    const bool m_links;
    const bool m_plainLinks; // the base URL needs no escape, so no link does
    Sidecar m_file;
    const QByteArray m_sourceHref; // the source from the index's folder, "" or "../Music/"
    const qsizetype m_baseUrlSize; // bytes of the base URL in UTF-8, at the start of each link
    bool m_firstFolder = true;
    bool m_firstTrack = true;
    bool m_ended = false; // the closing brackets written

    void end();
    // A track's path from the source, as its href has it after m_sourceHref.
    static void appendHref(QByteArray &out, const TrackEntry &entry);
    QByteArray m_piece; // one track, its room kept from track to track
};
