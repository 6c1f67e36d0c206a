// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/ListRun.h"

#include "core/WorkPool.h"

#include "listing/details/DetailsReader.h"
#include "listing/read/FolderReader.h"
#include "listing/walk/FolderWalk.h"
#include "listing/sidecars/JsonIndexWriter.h"
#include "listing/sidecars/ModernPageWriter.h"
#include "listing/format/ListFormat.h"
#include "listing/format/ModernPage.h"
#include "listing/publish/DestinationLock.h"
#include "listing/publish/ListPublisher.h"
#include "listing/ListViews.h"
#include "listing/MainFormState.h"
#include "listing/sidecars/PlaylistWriter.h"
#include "listing/ProgramInfo.h"
#include "listing/sidecars/Sidecar.h"
#include "listing/details/TrackFormat.h"
#include "listing/format/Texts.h"
#include "listing/names/DiskName.h"

#include "core/WorkPool.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

#include <algorithm>
#include <optional>

#include <sys/stat.h>

namespace {

class Run final
{
public:
    Run(MainFormState &state, ListViews &views, const QString &detailsCachePath)
        : m_state(state)
        , m_views(views)
        , m_detailsCachePath(detailsCachePath)
    {}

    RunOutcome run();

private:
    // The stages of a run, in order. Each is false where the run ends there,
    // its outcome made and told.
    bool prepare();
    bool mayWrite();
    bool startList();
    bool walk();
    bool publish();
    void endPublishing();
    void report();

    bool append(const QString &piece);
    bool fail(const QString &message);
    // The source folder, at folder, cannot be listed.
    bool sourceGone(const QString &reason, const QByteArray &folder);
    // False, with the reason, when the source folder is gone or is no
    // longer the one the run started on.
    bool sourceStillThere(QString *reason) const;
    // The list's path, then those of the files beside it this run writes.
    QVector<QByteArray> setPaths() const;
    bool failPublishing();
    void setControlsEnabled(bool enabled)
    {
        m_views.setNameBoxEnabled(enabled);
        m_views.setListButtonEnabled(enabled);
    }
    // The modern page in place of the classic one: an HTML page only.
    bool modernPage() const { return m_state.HTMLsupply && m_state.ModernPage; }
    bool writeOpening();
    static QString oneLine(QString text) { return text.replace(u'\n', u' '); }
    // The pool for the folders read ahead and the track details: none with
    // one job, where the walk reads each folder and track as it comes.
    WorkPool *pool() { return m_jobs > 1 ? &*m_pool : nullptr; }
    // The pool for the files' writes, syncs and unloads: the same, or with
    // one job a pool of one thread for them alone.
    WorkPool *writes() { return m_pool ? &*m_pool : nullptr; }

    // Held from before the list is opened until the run ends, after
    // everything below has let go of its files.
    DestinationLock m_lock;
    MainFormState &m_state;
    ListViews &m_views;
    const QString m_detailsCachePath;
    // The source folder as the run found it: its path and identity.
    QByteArray m_source;
    bool m_sourceKnown = false; // views over no real folder (tests) have none
    dev_t m_sourceDevice = 0;
    ino_t m_sourceInode = 0;
    RunOutcome m_outcome;
    QString m_name; // the list's, as its box shows it
    QString m_title; // the page's, as its box shows it at the start
    QDateTime m_moment; // of the list's opening
    // The run's one pool: made before the list is opened, ended once it is
    // published, and destroyed after everything below, which hands work to
    // it.
    int m_jobs = 1;
    std::optional<WorkPool> m_pool;
    ListPublisher m_publisher;
    // The files beside the list, written aside while the walk goes.
    std::optional<PlaylistWriter> m_playlist;
    std::optional<JsonIndexWriter> m_index;
    std::optional<ModernPageWriter> m_page;
    QVector<TrackSink *> m_sinks;
    QString m_totals; // the details' totals, for the modern page's footer
};

RunOutcome Run::run()
{
    if (prepare() && mayWrite() && startList() && walk() && publish())
        report();
    return m_outcome;
}

bool Run::prepare()
{
    // Regeneration's timer: stopped when regeneration is off, started by
    // the first run that finds it on and left running by the later ones, so
    // that their count of minutes goes on.
    if (!m_state.AutoUpdate) {
        m_views.setTimerEnabled(false);
    } else if (m_state.NeverBe) {
        m_views.setTimerEnabled(true);
        m_state.NeverBe = false;
    }

    // The walk starts at the source folder's files: one level on its stack.
    StackList &stack = m_views.stack();
    stack.clear();
    stack.addItem(QStringLiteral("0"));
    m_state.ListToDo = 0;

    // The list goes into the destination folder under the name in its box.
    m_name = m_views.listName();
    m_outcome.nativeListPath
        = FolderReader::childPath(m_views.nativeDestinationFolder(), m_views.nativeListName());
    m_outcome.listPath = DiskNames::toText(m_outcome.nativeListPath);

    // Separators and headings for the mode and the language; the page title
    // is read from its box at every run, whether it was applied or not.
    m_title = m_state.HTMLsupply ? m_views.pageTitle() : QString();
    ListFormat::setStyleStrings(m_state, m_title);

    // The source as it is now: the lists may show a folder that has
    // changed or gone since they read it.
    QString unreadable;
    if (!m_views.sourceFolders().reread(&unreadable))
        return sourceGone(unreadable, m_views.sourceFolders().nativePath());
    m_source = m_views.sourceFolders().nativePath();
    struct stat source;
    if (::stat(m_source.constData(), &source) == 0) {
        m_sourceKnown = true;
        m_sourceDevice = source.st_dev;
        m_sourceInode = source.st_ino;
    }

    // A list of the source folder's files alone, with none there, would say
    // nothing: the run tells so and writes nothing.
    const bool filesOnly = m_state.LISTINGtype != 1 && m_state.LISTINGtype != 2;
    if (m_views.sourceFiles().listCount() == 0 && filesOnly) {
        m_views.showMessage(ListMessage::EmptySource, ListFormat::emptySourceMessage(m_state));
        m_outcome.status = RunOutcome::Status::EmptySource;
        return false;
    }
    return true;
}

bool Run::mayWrite()
{
    // A name that is empty or holds a separator would write somewhere else.
    if (m_name.isEmpty() || m_name.contains(u'/') || m_views.nativeListName().contains('/'))
        return fail(ListFormat::invalidNameMessage(m_state, m_outcome.listPath));

    // The list and the files beside it are one set: the list may not be one
    // of the others, which would replace it.
    const QVector<QByteArray> set = setPaths();
    if (set.indexOf(set.constFirst(), 1) > 0)
        return fail(ListFormat::writeFailedMessage(m_state, m_outcome.listPath,
                                                   Texts::list(m_state.french()).ownSidecar));

    // Each file of the set is looked at through links: a folder, device,
    // FIFO, socket or a link planted by someone else is refused before any
    // question; a file is replaced only by the new one whole, in one rename,
    // after the user agreed unless regeneration makes the list without
    // questions. One question covers the set, named by its first file that
    // exists.
    for (const QByteArray &path : set) {
        const PublishTarget target = ListPublisher::inspect(path);
        if (target.refused()) {
            const QString reason = ListFormat::refusedTargetReason(m_state, target);
            return fail(path == set.constFirst()
                            ? ListFormat::writeFailedMessage(m_state, m_outcome.listPath, reason)
                            : TrackFormat::sidecarFailedMessage(
                                  m_state, DiskNames::toText(path), reason));
        }
        if (target.exists() && m_outcome.existingPath.isEmpty())
            m_outcome.existingPath = DiskNames::toText(path);
    }
    if (!m_outcome.existingPath.isEmpty() && !m_state.AutoUpdate
        && !m_views.askOverwrite(ListFormat::overwriteQuestion(m_state, m_outcome.existingPath))) {
        m_outcome.status = RunOutcome::Status::Declined;
        return false;
    }

    // Runs into one destination take turns from here on, so that the set is
    // always one run's; with the turn, what a killed run left aside goes.
    m_lock.lock(m_views.nativeDestinationFolder());
    for (const QByteArray &path : set)
        ListPublisher::removeLeftAside(path);
    return true;
}

QVector<QByteArray> Run::setPaths() const
{
    QVector<QByteArray> paths {m_outcome.nativeListPath};
    if (m_state.Playlist)
        paths.append(Sidecar::besideList(m_outcome.nativeListPath, QByteArrayLiteral("m3u8")));
    if (m_state.JsonIndex)
        paths.append(Sidecar::besideList(m_outcome.nativeListPath, QByteArrayLiteral("json")));
    return paths;
}

bool Run::startList()
{
    // The name box and the button stay disabled while the list is written:
    // the opening (page head and header line) and the files heading, the
    // walk's entries, then the footer. The pieces go into a file beside the
    // list that no reader sees under its name; the old list stays in place,
    // whole, until the commit after the footer.
    setControlsEnabled(false);
    m_jobs = std::max(m_views.sourceFolders().jobs(), 1);
    m_pool.emplace(m_jobs);
    if (!m_publisher.open(m_outcome.nativeListPath, writes()))
        return failPublishing();
    m_moment = m_views.now();
    if (!writeOpening())
        return failPublishing();

    if (m_state.Playlist)
        m_sinks.append(&m_playlist.emplace(m_state, m_outcome.nativeListPath,
                                           m_views.sourceFolders().nativePath(), writes()));
    if (m_state.JsonIndex)
        m_sinks.append(&m_index.emplace(m_state, m_outcome.nativeListPath,
                                        m_views.sourceFolders().nativePath(), m_moment, writes()));
    return true;
}

bool Run::writeOpening()
{
    // The link carries the playlist name's own bytes, as the file has them.
    const QByteArray playlistName = m_state.Playlist && m_state.HTMLsupply
        ? Sidecar::besideList(m_views.nativeListName(), QByteArrayLiteral("m3u8"))
        : QByteArray();
    if (modernPage()) {
        m_sinks.append(&m_page.emplace(m_state, m_publisher, m_outcome.listPath));
        return m_publisher.write(ModernPage::opening(m_state, m_title, m_moment,
                                                     playlistName));
    }
    const QString opening = ListFormat::openingPiece(m_state, m_moment);
    const QString playlistLink = playlistName.isEmpty()
        ? QString()
        : TrackFormat::playlistLinkPiece(m_state, playlistName);
    return append(opening) && (playlistLink.isEmpty() || append(playlistLink))
        && append(m_state.IntFichier);
}

bool Run::walk()
{
    std::optional<DetailsReader> details;
    if (m_state.Details)
        details.emplace(m_detailsCachePath, pool());
    FolderWalk walk(m_state, m_views, m_publisher, details ? &*details : nullptr, m_sinks,
                    pool());
    if (m_page)
        walk.leaveEntriesToSinks();
    const bool walked = walk.run();
    m_outcome.unreadFolders = walk.unreadFolders();
    m_outcome.unreadFolderReasons = walk.unreadFolderReasons();
    m_outcome.tracksListed = walk.tracksListed();
    m_outcome.foldersListed = walk.foldersListed();
    m_outcome.partlyReadFolders = walk.partlyReadFolders();
    m_outcome.unreadEntries = walk.unreadEntries();
    if (details) {
        details->finish();
        m_outcome.tracksRead = details->filesRead();
        m_outcome.tracksFromCache = details->cacheHits();
        const QString warning
            = TrackFormat::cacheWarning(m_state, details->cachePath(), details->trouble());
        if (!warning.isEmpty())
            m_outcome.warnings.append(warning);
    }
    if (!walked)
        return failPublishing();
    if (walk.cutPaths() > 0)
        m_outcome.warnings.append(ListFormat::cutPathsWarning(
            m_state, walk.cutPaths(), FolderWalk::fullListings, walk.firstCutPath()));
    // A source gone during the walk was listed as far as it was there: a
    // list that says less than it should, never put in place of the old one.
    QString lost;
    if (!sourceStillThere(&lost)) {
        // What could not be read went with the source: the failure says it.
        m_outcome.unreadFolders.clear();
        m_outcome.partlyReadFolders.clear();
        m_outcome.unreadEntries.clear();
        m_publisher.cancel();
        return sourceGone(lost, m_source);
    }

    setControlsEnabled(true);
    if (m_page) {
        m_page->finish();
        if (details)
            m_totals = TrackFormat::totalsPiece(m_state, walk.totals());
        return true;
    }
    if (details && !append(TrackFormat::totalsPiece(m_state, walk.totals())))
        return failPublishing();
    return true;
}

bool Run::publish()
{
    // The files beside the list sync to disk while the list does, on the
    // pool (without one, each before the list): each is still whole on disk
    // before it is put in place.
    for (TrackSink *sink : std::as_const(m_sinks))
        sink->sync();
    const bool ended = m_page ? m_publisher.write(ModernPage::closing(m_state, m_totals))
                              : append(ListFormat::footerPiece(m_state));
    if (!ended || !m_publisher.commit(ListPublisher::OldFile::Keep))
        return failPublishing();
    // The files beside the list follow it, each in one rename of its own
    // once its sync is done. The files they replace are let go of once all
    // are in place: freeing their blocks would hold up the syncs of the folder.
    QString sidecarFailed;
    for (TrackSink *sink : std::as_const(m_sinks)) {
        QString reason;
        if (!sink->publish(&reason)) {
            sidecarFailed = TrackFormat::sidecarFailedMessage(m_state, sink->path(), reason);
            break;
        }
    }
    m_publisher.releaseOld();
    for (TrackSink *sink : std::as_const(m_sinks))
        sink->releaseOld();
    endPublishing();
    return sidecarFailed.isEmpty() || fail(sidecarFailed);
}

void Run::endPublishing()
{
    // Done with the files, and with what they handed to the pool: the
    // pool's threads end here, before anything is reported.
    m_sinks.clear();
    m_playlist.reset();
    m_index.reset();
    m_page.reset();
    m_publisher.cancel();
    m_pool.reset();
}

void Run::report()
{
    // Completion is reported only by a run that may ask questions: a
    // regeneration run may be unattended, and a box would stop it.
    QString unread = m_outcome.unreadFolders.isEmpty()
        ? QString()
        : ListFormat::unreadFoldersMessage(m_state, m_outcome.unreadFolders);
    if (!m_outcome.partlyReadFolders.isEmpty())
        unread += (unread.isEmpty() ? QString() : QStringLiteral("\n\n"))
            + ListFormat::partlyReadMessage(m_state, m_outcome.partlyReadFolders);
    if (!m_outcome.unreadEntries.isEmpty())
        unread += (unread.isEmpty() ? QString() : QStringLiteral("\n\n"))
            + ListFormat::unreadEntriesMessage(m_state, m_outcome.unreadEntries);
    if (!m_state.AutoUpdate) {
        m_views.showMessage(ListMessage::Completed, ListFormat::completedMessage(m_state));
        if (!unread.isEmpty())
            m_views.showMessage(ListMessage::UnreadFolders, unread);
        if (m_state.RUNnote)
            m_views.openInEditor(m_outcome.listPath);
    }

    // The status bar goes back to the program's name; an unattended run
    // leaves the unread folders there instead of in a box.
    m_views.setStatusText(ProgramInfo::buildName);
    if (m_state.AutoUpdate && !unread.isEmpty())
        m_views.setStatusText(oneLine(unread));
}

bool Run::append(const QString &piece)
{
    return m_publisher.write(ListFormat::encode(piece));
}

bool Run::failPublishing()
{
    m_publisher.cancel();
    const QString reason = m_publisher.error() == ListPublisher::Error::Refused
        ? ListFormat::refusedTargetReason(m_state, m_publisher.target())
        : m_publisher.errorString();
    return fail(ListFormat::writeFailedMessage(m_state, m_outcome.listPath, reason));
}

bool Run::sourceGone(const QString &reason, const QByteArray &folder)
{
    // A folder that is gone: the folder lists go to the nearest folder above
    // that is still there. One still there but unreadable, or another one
    // in its place, is shown.
    FolderView &source = m_views.sourceFolders();
    const QString shown = folder == source.nativePath() ? source.path() : DiskNames::toText(folder);
    struct stat info;
    const bool there = ::stat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode);
    if (there && source.nativePath() != folder)
        source.setNativePath(folder);
    QByteArray above = folder;
    while (!there && above.size() > 1) {
        const qsizetype slash = above.lastIndexOf('/');
        above = slash <= 0 ? QByteArray("/") : above.left(slash);
        if (source.setNativePath(above))
            break;
    }
    return fail(ListFormat::sourceUnreadableMessage(m_state, shown, reason));
}

bool Run::sourceStillThere(QString *reason) const
{
    if (!m_sourceKnown)
        return true;
    const Texts::ListTexts texts = Texts::list(m_state.french());
    struct stat now;
    if (::stat(m_source.constData(), &now) != 0 || !S_ISDIR(now.st_mode)) {
        *reason = texts.sourceGone;
        return false;
    }
    if (now.st_dev != m_sourceDevice || now.st_ino != m_sourceInode) {
        *reason = texts.sourceReplaced;
        return false;
    }
    return true;
}

bool Run::fail(const QString &message)
{
    setControlsEnabled(true);
    m_views.setStatusText(ProgramInfo::buildName);
    // A run while regeneration is on opens no modal box: it may be unattended.
    if (m_state.AutoUpdate)
        m_views.setStatusText(oneLine(message));
    else
        m_views.showMessage(ListMessage::Failure, message);
    m_outcome.status = RunOutcome::Status::Failed;
    m_outcome.failure = message;
    return false;
}

} // namespace

RunOutcome runList(MainFormState &state, ListViews &views, const QString &detailsCachePath)
{
    RunOutcome outcome = Run(state, views, detailsCachePath).run();
    // Between runs nothing is held open on the source.
    views.sourceFolders().release();
    return outcome;
}
