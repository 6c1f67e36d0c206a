// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/walk/FolderWalk.h"

#include "listing/details/DetailsOutput.h"
#include "listing/details/DetailsReader.h"
#include "listing/names/DiskName.h"
#include "listing/walk/FileEntries.h"
#include "listing/read/FolderReader.h"
#include "listing/format/ListFormat.h"
#include "listing/publish/ListPublisher.h"
#include "listing/MainFormState.h"
#include "listing/names/NaturalOrder.h"
#include "listing/sidecars/TrackSink.h"

#include <optional>

namespace {

// A stack entry read as a number, as QString::toDouble() reads it: the plain
// decimal texts the walk writes itself skip the general parser, which ran
// several times for every entry of the list.
double entryValue(const QString &text)
{
    if (text.isEmpty() || text.size() > 15)
        return text.toDouble();
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return text.toDouble();
        value = value * 10 + (c.unicode() - u'0');
    }
    return double(value);
}

} // namespace

FolderWalk::FolderWalk(MainFormState &state, ListViews &views, ListPublisher &out,
                       DetailsReader *details, const QVector<TrackSink *> &sinks,
                       WorkPool *pool)
    : m_state(state)
    , m_views(views)
    , m_dir(views.sourceFolders())
    , m_files(views.sourceFiles())
    , m_stack(views.stack())
    , m_out(out)
    , m_relPath(state)
    , m_details(details)
    , m_pool(pool)
    , m_sinks(sinks)
{}

void FolderWalk::toSinks(const DiskPath &folder)
{
    for (TrackSink *sink : m_sinks)
        sink->folder(DiskName {folder.bytes(), folder.text()});
}

bool FolderWalk::run()
{
    // The folders below are read ahead for as long as the walk goes on.
    struct ReadingAhead
    {
        FolderView &folders;
        ReadingAhead(FolderView &view, WorkPool *pool, std::shared_ptr<const FileEntries> entries)
            : folders(view)
        {
            folders.startReadingAhead(pool, std::move(entries));
        }
        ~ReadingAhead() { folders.stopReadingAhead(); }
    } readingAhead(m_dir, m_pool, m_entriesAhead = fileEntriesAhead());
    const QByteArray source = m_dir.nativePath();
    m_baseUrlBytes = ListFormat::encode(m_state.BaseUrl);
    m_sepBytes = ListFormat::encode(m_state.Sep);
    // What comes before each folder's entry, the same for all of them.
    m_folderLeadBytes = m_state.LISTINGtype == 2
        ? ListFormat::encode(m_state.BigSep + m_state.aTab + m_state.Debutl)
        : ListFormat::encode(m_state.Sep + m_state.Debutl);
    m_open.append(m_dir.id());
    if (m_dir.id().isValid())
        m_listings.insert(m_dir.id(), 1);
    m_unreadEntries += m_dir.unreadEntries();
    // Without files beside the list, the details of a track need not be
    // there when its entry is made: they follow it into the list later.
    std::optional<DetailsOutput> detailsOutput;
    if (m_details) {
        m_details->setListForm(m_state, !m_sinks.isEmpty());
        if (m_sinks.isEmpty())
            m_detailsOutput = &detailsOutput.emplace(m_out, *m_details, m_totals);
    }
    m_relPath = DiskPath(m_state);
    toSinks(m_relPath);
    Step step = Step::Files;
    while (step != Step::End) {
        switch (step) {
        case Step::Files:
            step = filesStep();
            break;
        case Step::NextFolder:
            step = nextFolderStep();
            break;
        case Step::Pop:
            step = popStep();
            break;
        case Step::Up:
            step = upStep();
            break;
        case Step::Down:
            step = downStep();
            break;
        case Step::Write:
            step = writeStep();
            break;
        case Step::End:
            break;
        }
    }
    if (m_detailsOutput && !m_writeFailed && !m_detailsOutput->finish())
        m_writeFailed = true;
    m_detailsOutput = nullptr;
    if (!m_writeFailed)
        return true;
    // Stopped deep in the tree: the source folder goes back to the one
    // chosen, or the next run would list the folder where this one stopped.
    if (m_dir.nativePath() != source)
        m_dir.setNativePath(source);
    return false;
}

std::shared_ptr<const FileEntries> FolderWalk::fileEntriesAhead() const
{
    // Only where each file's entry is its bytes alone, and each line of the
    // files beside the list; with details, where they follow their entries
    // later (no files beside the list). The pattern must be one the
    // read-ahead's threads can apply at once.
    const NamePattern *pattern = m_files.followedPattern();
    QVector<const TrackSink *> sides;
    for (const TrackSink *sink : m_sinks) {
        if (!sink->makesAhead() || m_details)
            return {};
        sides.append(sink);
    }
    if (m_state.LISTINGtype != 2 || !pattern || !pattern->isThreadSafe()
        || sides.size() > FolderEntries::mostSides)
        return {};
    return std::make_shared<const FileEntries>(m_state, *pattern, sides, m_details != nullptr);
}

FolderWalk::Step FolderWalk::filesStep()
{
    m_state.ListToDo = 0;
    if (m_fileIndex == 0) {
        // The folder's file entries as one piece (made ahead with its
        // reading, where it was read ahead), where none is shown on its own.
        FolderEntries made;
        if (!m_views.showsEntryNow() && m_dir.takeFileEntries(m_relPath.bytes(), made)) {
            if (m_detailsOutput) {
                // Each entry then followed by its track's details.
                const TrackEntries tracks = m_entriesAhead->tracks(made);
                // The tracks' views stay on the bytes, wherever they go.
                const auto folder
                    = m_details->expect(m_dir.nativePath(), std::move(made.entries), tracks);
                if (!m_detailsOutput->writeTracks(tracks, folder)) {
                    m_writeFailed = true;
                    return Step::End;
                }
                return filesDone();
            }
            // The bytes go on whole to the threads that write the files,
            // the list's first, then the lines of the files beside it.
            if (!appendTaken(std::move(made.entries)))
                return Step::End;
            for (qsizetype i = 0; i < m_sinks.size(); ++i)
                m_sinks.at(i)->tracksAhead(std::move(made.sideLines[std::size_t(i)]));
            return filesDone();
        }
    }
    if (m_fileIndex < m_files.listCount()) {
        const DiskName name {m_files.nativeList(m_fileIndex), m_files.list(m_fileIndex)};
        // The entry's bytes, made at once: one buffer serves every piece.
        m_piece.resize(0);
        m_piece += m_sepBytes;
        ListFormat::appendFileEntry(m_piece, m_state, m_baseUrlBytes, m_relPath.linkBytes(), name);
        m_entryShown = m_views.showsEntryNow();
        if (m_entryShown)
            m_entry = ListFormat::fileEntryUnder(m_state, m_relPath.linkText(), name);
        const TrackInfo *info = nullptr;
        if (m_details && m_fileIndex == 0)
            expectDetails();
        if (m_details && !m_detailsOutput) {
            // The files beside the list want them now.
            const DetailsReader::Listed &listed = m_details->takeNext();
            info = &listed.info;
            m_totals.add(listed.info);
            m_piece += listed.suffix;
        }
        if (!m_sinks.isEmpty()) {
            const DiskName folder {m_relPath.bytes(), m_relPath.text()};
            const TrackEntry entry
                = m_trackRoom.make(folder, name, m_state.DownAllow, m_state.BaseUrl, info);
            for (TrackSink *sink : m_sinks)
                sink->track(entry);
        }
        return Step::Write;
    }
    return filesDone();
}

void FolderWalk::expectDetails()
{
    // The folder's tracks, looked at by the details' threads ahead of the
    // walk: they make each one's bytes.
    QVector<QByteArray> names;
    names.reserve(m_files.listCount());
    for (int i = 0; i < m_files.listCount(); ++i)
        names.append(m_files.nativeList(i));
    m_details->expect(m_dir.nativePath(), names);
}

FolderWalk::Step FolderWalk::filesDone()
{
    m_tracksListed += m_files.listCount();
    // Types other than 1 and 2 are never stored by the program; they list
    // like type 0.
    switch (m_state.LISTINGtype) {
    case 1:
        return append(m_state.IntDir) ? Step::NextFolder : Step::End;
    case 2:
        if (m_intDirPending) {
            m_intDirPending = false;
            if (!append(m_state.IntDir))
                return Step::End;
        }
        return Step::NextFolder;
    default:
        return Step::End;
    }
}

FolderWalk::Step FolderWalk::nextFolderStep()
{
    m_state.ListToDo = 1;
    m_fileIndex = 0;
    return top() < double(m_dir.listCount()) ? Step::Down : Step::Pop;
}

FolderWalk::Step FolderWalk::popStep()
{
    m_stack.removeItem(m_stack.listCount() - 1);
    m_open.removeLast();
    return m_stack.listCount() == 0 ? Step::End : Step::Up;
}

FolderWalk::Step FolderWalk::upStep()
{
    QByteArray p = m_dir.nativePath();
    for (;;) {
        const qsizetype j = FolderReader::lastSlash(p) + 1;
        m_relPath.pop();
        if (m_dir.setNativePath(p.left(j))) {
            resumeAfter(p);
            return Step::NextFolder;
        }
        // The folder to go back to has vanished, and the rest of it with it:
        // it is named at the end, with the sub-folder it was left from, and
        // the walk goes on from its own parent.
        const QByteArray gone = FolderReader::normalized(p.left(j));
        m_partlyRead.append(
            ListFormat::PartlyRead {DiskNames::toText(gone), DiskNames::toText(p.mid(j))});
        m_stack.removeItem(m_stack.listCount() - 1);
        m_open.removeLast();
        if (m_stack.listCount() == 0)
            return Step::End;
        p = gone;
    }
}

void FolderWalk::resumeAfter(const QByteArray &left)
{
    // The parent has just been read afresh. When its sub-folders changed
    // during the walk (one vanished or appeared), the count on the stack no
    // longer points behind the folder just left: set it to do so again, so
    // that no sibling is skipped or listed twice.
    const int top = m_stack.listCount() - 1;
    const int entered = int(entryValue(m_stack.list(top)));
    const int count = m_dir.listCount();
    if (entered >= 1 && entered <= count && m_dir.nativeListIs(entered - 1, left))
        return;
    int position = -1;
    for (int i = 0; i < count && position < 0; ++i) {
        if (m_dir.nativeListIs(i, left))
            position = i + 1;
    }
    if (position < 0) {
        // Gone itself: go on with the first folder that sorts after it.
        const QByteArray name = left.mid(left.lastIndexOf('/') + 1);
        const QString text = DiskNames::toText(name);
        position = 0;
        while (position < count) {
            const QByteArray sibling = m_dir.nativeList(position);
            const QByteArray siblingName = sibling.mid(sibling.lastIndexOf('/') + 1);
            if (!NaturalOrder::lessThan(DiskNames::toText(siblingName), siblingName, text, name))
                break;
            ++position;
        }
    }
    m_stack.setList(top, QString::number(position));
}

FolderWalk::Step FolderWalk::downStep()
{
    const int topIndex = m_stack.listCount() - 1;
    const double i = entryValue(m_stack.list(topIndex)) + 1;
    m_stack.setList(topIndex, QString::number(qint64(i)));
    const int index = int(i) - 1;

    if (m_open.contains(m_dir.listId(index)))
        return Step::NextFolder;

    const QByteArray s = m_dir.nativeList(index);
    m_folderName = DiskName {m_dir.nativeListName(index), m_dir.listName(index)};
    const QByteArray &nameBytes = m_folderName.bytes;
    const QString &name = m_folderName.text;
    // Its text only where it is shown now; the list takes its bytes.
    m_entryShown = m_views.showsEntryNow();
    if (m_entryShown)
        m_entry = ListFormat::folderEntry(m_state, name);
    ++m_foldersListed;

    const FolderId id = m_dir.listId(index);
    if (id.isValid() && m_listings.value(id) >= fullListings) {
        if (m_cutPaths++ == 0)
            m_firstCutPath = DiskNames::toText(s);
        return notEntered(nameBytes);
    }
    QString reason;
    if (!m_dir.setNativePath(s, &reason)) {
        m_unread.append(DiskNames::toText(s));
        m_unreadReasons.append(reason);
        return notEntered(nameBytes);
    }
    m_entered = true;
    m_unreadEntries += m_dir.unreadEntries();
    m_stack.addItem(QStringLiteral("0"));
    m_open.append(m_dir.id());
    if (m_dir.id().isValid())
        ++m_listings[m_dir.id()];
    m_relPath.push(nameBytes);
    toSinks(m_relPath);
    return Step::Write;
}

FolderWalk::Step FolderWalk::notEntered(const QByteArray &name)
{
    m_entered = false;
    m_relPath.push(name);
    toSinks(m_relPath);
    m_relPath.pop();
    return Step::Write;
}

FolderWalk::Step FolderWalk::writeStep()
{
    if (m_entryShown)
        m_views.setStatusText(m_entry);
    // A file's entry, details included, was made by filesStep() as bytes.
    if (m_state.ListToDo != 0) {
        // One buffer serves every piece of the walk: no allocation per entry.
        m_piece.resize(0);
        m_piece += m_folderLeadBytes;
        ListFormat::appendFolderEntry(m_piece, m_state, m_folderName);
    }
    const bool written = m_detailsOutput && m_state.ListToDo == 0
        ? m_detailsOutput->writeTrack(m_piece)
        : appendBytes(m_piece);
    if (!written) {
        m_writeFailed = true;
        return Step::End;
    }
    ++m_fileIndex;

    if (m_state.ListToDo == 0)
        return Step::Files;
    if (m_state.LISTINGtype != 2 || !m_entered)
        return Step::NextFolder;
    m_state.ListToDo = 0;
    m_fileIndex = 0;
    return Step::Files;
}

bool FolderWalk::append(const QString &piece)
{
    return appendBytes(ListFormat::encode(piece));
}

bool FolderWalk::appendBytes(QByteArrayView bytes)
{
    if (!m_entriesToList)
        return !m_writeFailed;
    if (!(m_detailsOutput ? m_detailsOutput->write(bytes) : m_out.write(bytes)))
        m_writeFailed = true;
    return !m_writeFailed;
}

bool FolderWalk::appendTaken(QByteArray &&bytes)
{
    if (!m_entriesToList)
        return !m_writeFailed;
    if (m_detailsOutput)
        return appendBytes(QByteArrayView(bytes));
    if (!m_out.writeTaken(std::move(bytes)))
        m_writeFailed = true;
    return !m_writeFailed;
}

double FolderWalk::top() const
{
    return entryValue(m_stack.list(m_stack.listCount() - 1));
}
