// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/CacheSnapshot.h"
#include "listing/DetailsCache.h"
#include "listing/FileEntries.h"
#include "listing/TrackDetails.h"
#include "listing/TrackFormat.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct MainFormState;

// The details of the tracks of one run: from the cache while a file is as it
// was when read, else from the file itself (and then kept).
//
// The walk says which tracks it will take next (expect()), then takes their
// details one by one in that order. With more than one job, helper threads
// look at the tracks expected (their identity, then the cache, then their
// file when it is not there) and make the list's bytes for them, as far
// ahead of the walk as mostAhead(); the walk's thread looks at a track
// itself rather than wait for one that no helper has taken. The cache is
// loaded into memory at the start, by a thread of its own; only the walk's
// thread uses the cache's file, for the tracks it looks at before the
// snapshot is there. Each track's details are those of the file as it was
// when looked at.
class DetailsReader final
{
public:
    // A snapshot row takes some 60 bytes and its tags' text: the rows
    // beyond these are looked up in the file, one by one, rather than held.
    static constexpr size_t defaultSnapshotRows = 400000;
    // Tracks looked at ahead of the walk, at most: as many as the walk lists
    // while the snapshot of a large cache loads, and then while the helpers
    // catch up with what it listed meanwhile, found in the snapshot. Held
    // back to fewer then, the walk would wait for each folder of those at
    // the helpers' pace. Once caught up, the helpers keep up with the walk,
    // or are held up by reading files, and fewer are enough to keep them
    // busy: each holds its tags and bytes, and the tracks of a library read
    // for the first time held this many would take tens of megabytes.
    static constexpr size_t aheadTracks = 32768;
    static constexpr size_t aheadTracksLoaded = 4096;

    // A track's details, and the list's bytes for them after its name.
    struct Listed
    {
        TrackInfo info; // its tag texts at least when asked for (setListForm)
        QByteArray suffix;
    };

    // An empty cachePath reads every track from its file. jobs counts the
    // walk's thread: 1 reads each track when it is taken, and looks it up
    // in the file.
    explicit DetailsReader(const QString &cachePath, int jobs = 1,
                           size_t snapshotRows = defaultSnapshotRows);
    ~DetailsReader();
    DetailsReader(const DetailsReader &) = delete;
    DetailsReader &operator=(const DetailsReader &) = delete;

    // The list's form of the details, made with each track from now on;
    // the tag texts are kept in Listed::info only when withTags says so.
    // Called before the first track is expected.
    void setListForm(const MainFormState &state, bool withTags);

    // The tracks the walk takes next, after those expected before, in
    // order: names in a folder, as the file system holds them.
    void expect(const QByteArray &nativeFolder, const QVector<QByteArray> &nativeNames);
    // A folder's tracks expected with their entries made ahead, as one
    // piece of work: a helper looks at them all, and joins each entry to
    // its track's details in one block for as long as they are found in
    // the snapshot; the walk's thread then copies that block at once
    // instead of taking the tracks one by one. Held by the reader, and
    // used again once taken.
    struct Folder;
    // The same for the tracks of a folder's entries made ahead, in holder:
    // a Folder when a helper may take them (a slot is free), else nothing,
    // and they are taken one by one with takeNext(). A Folder takes the
    // holder, whose count of users was last changed on another core.
    Folder *expect(const QByteArray &nativeFolder, QByteArray &&holder,
                   const FileEntries::Tracks &tracks);
    // The folder is next and can be taken without waiting for a helper.
    bool folderReady(const Folder &folder) const;
    // Takes the folder, waiting for it: each piece of its entries and
    // their details, in order, goes to write, but the block of those joined
    // by a helper, which goes whole to take; their totals are added to
    // totals. The folder is not to be used afterwards.
    void takeFolder(Folder &folder, TrackTotals &totals,
                    const std::function<void(QByteArrayView)> &write,
                    const std::function<void(QByteArray &&)> &take);
    // Tracks expected and not taken yet.
    quint64 tracksAhead() const { return m_tracksAhead; }
    // How many tracks may be ahead of the walk now.
    quint64 mostAhead() const;
    // The next track expected: its details, true until the next call (its
    // tags included unless setListForm() said otherwise).
    const Listed &takeNext();
    // The next track expected can be taken without waiting for a helper.
    bool nextReady() const;
    // The tracks still expected are left: the helpers stop, so that no
    // folder they would join is looked at once its holder lets go of it.
    void abandon() { stopHelpers(); }
    // Commits what was read to the cache.
    void finish();

    int filesRead() const { return m_filesRead; }
    int cacheHits() const { return m_cacheHits; }
    // The cache's first trouble, and where the cache is.
    CacheTrouble trouble() const;
    QString cachePath() const;

private:
    struct Looked
    {
        bool known = false; // the file could be looked at
        bool fromCache = false;
        bool askFile = false; // not in the snapshot: the cache's file is asked
        TrackKey key;
        Listed listed;
    };
    // A track expected, by its folder and name: its path is made by the
    // thread that looks at it.
    struct Track
    {
        QByteArray folder;
        QByteArray holder; // holds the name's bytes
        QByteArrayView name;
    };

public:
    struct Folder
    {
        // Written by the walk's thread before it publishes the folder's slot.
        QByteArray native;
        QByteArray holder; // holds the entries and the names
        FileEntries::Tracks tracks;
        quint64 slot = 0;
        // Written by the thread that claimed the slot: the first joinedCount
        // tracks' entries and details in one block, and their totals; each
        // of the others as looked at, to be settled on the walk's thread.
        QByteArray joined;
        qsizetype joinedCount = 0;
        TrackTotals totals;
        std::vector<Looked> rest;
    };

private:
    struct Slot
    {
        // Written by the walk's thread before it publishes the slot: a
        // track alone, or a folder's tracks.
        Track track;
        Folder *folder = nullptr;
        Looked looked; // the track's, written by the thread that claimed it
        std::atomic<bool> done {false};
    };

    // Looks at a track on any thread: its identity, the snapshot, else its
    // file, unless the cache's file is to be asked first.
    void lookAt(Looked &looked, const QByteArray &nativePath) const;
    void lookAtFolder(Folder &folder) const;
    void readFile(Looked &looked, const QByteArray &nativePath) const;
    void format(Looked &looked, QByteArrayView artist, QByteArrayView title) const;
    // What is left to do on the walk's thread: the cache's file, the counts.
    void settle(Looked &looked, const QByteArray &folder, QByteArrayView name);
    // Moves expected tracks into free slots and publishes them.
    void fillSlots();
    // The slot at the tail, to be filled: made on first use.
    Slot &tailSlot();
    // Expects one more track: in a free slot, published by fillSlots().
    void add(Track track);
    // Claims the next published slot and looks at its track; false when
    // none is left.
    bool lookOne();
    bool workLeft() const;
    void helperLoop();
    // count tracks taken by the walk.
    void tookTracks(quint64 count);
    // Waits until the slot of index is done.
    void waitFor(quint64 index);
    void stopHelpers();
    Slot &slot(quint64 index) const
    {
        const quint64 at = index % m_capacity;
        return m_chunks[at / m_chunkSlots][at % m_chunkSlots];
    }

    std::unique_ptr<DetailsCache> m_cache;
    bool m_askFile = false; // the cache's file can be asked
    int m_filesRead = 0;
    int m_cacheHits = 0;
    std::optional<TrackFormat::SuffixBytes> m_form;
    bool m_withTags = true;

    // Loaded by m_loader; published once whole, then read by every thread.
    std::unique_ptr<CacheSnapshot> m_loaded;
    std::atomic<const CacheSnapshot *> m_snapshot {nullptr};
    std::atomic<bool> m_loading {false};
    std::thread m_loader;

    // The walk's thread only: tracks expected and not yet in a slot, the
    // next slot to take, the next slot to fill, the track taken last.
    // The slots are made a chunk at a time, as the tail first reaches them:
    // a run uses only as many as it has tracks and folders.
    size_t m_capacity = 0;
    size_t m_chunkSlots = 0;
    std::unique_ptr<std::unique_ptr<Slot[]>[]> m_chunks;
    std::deque<Track> m_waiting;
    quint64 m_head = 0;
    quint64 m_tail = 0;
    quint64 m_tracksAhead = 0;
    bool m_caughtUp = true; // fewer than aheadTracksLoaded ahead since the snapshot is there
    Listed m_taken;
    // Every folder made, and those free to be used again (their room kept).
    std::vector<std::unique_ptr<Folder>> m_folders;
    std::vector<Folder *> m_freeFolders;

    // Slots below m_published are filled; below m_claimed, taken by a thread.
    alignas(64) std::atomic<quint64> m_published {0};
    alignas(64) std::atomic<quint64> m_claimed {0};
    alignas(64) std::atomic<int> m_awake {0}; // helpers not sleeping
    std::atomic<int> m_spinning {0}; // helpers looking for work in a loop
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_walkWaiting {false};

    std::mutex m_mutex;
    std::condition_variable m_work; // work published, the snapshot there, or stopping
    std::condition_variable m_result; // a result done while the walk waits
    int m_helperCount = 0;
    std::vector<std::thread> m_helpers;
    std::thread m_freeing; // the slots, the folders and the snapshot, once finished
};
