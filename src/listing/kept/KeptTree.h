// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/read/FolderReader.h"
#include "listing/read/ReadingStore.h"

#include <QByteArray>
#include <QHash>
#include <QVector>

#include <map>
#include <memory>
#include <utility>
#include <vector>

// What a watching process has read of its source tree: each folder's reading
// (names and kinds) and the file entries made from it, kept from one walk to
// the next while the folder's watch says nothing changed. A change marks the
// folder to be read again and forgets what was held below the entry named,
// so that the next walk reads only what changed and takes the rest from here.
//
// Each folder kept is watched through Watches, added once the walk that read
// it has ended, so that the one walk at start both watches the tree and lists
// it, and a change made in between is seen by the folder's times. A folder
// reached by several paths (links) has one watch and a place for each path.
// Used from one thread: the walk's, which is the one handling the events.
class KeptTree final : public ReadingStore
{
public:
    // Where the folders kept are watched.
    class Watches
    {
    public:
        virtual ~Watches() = default;
        // Watches the folder at path, open as fd (-1: not open). The watch's
        // number, or -1 where it cannot be watched (then it is not kept).
        virtual int watch(const QByteArray &path, int fd) = 0;
        virtual void unwatch(int watch) = 0;
    };

    explicit KeptTree(Watches &watches);
    ~KeptTree() override;
    KeptTree(const KeptTree &) = delete;
    KeptTree &operator=(const KeptTree &) = delete;

    // The folder the walks start from. Forgets all (the caller has let go
    // of the watches, or is about to).
    void setTop(const QByteArray &path);
    // What the file entries depend on besides their folder (the list's form,
    // its place): entries kept for another key are made again.
    void setEntriesKey(const QByteArray &key);

    // Warm once a walk has kept readings, until all are to be read again.
    bool isWarm() const override { return m_warm; }
    bool find(const QByteArray &path, FolderContents &out) override;
    void keep(const QByteArray &path, int fd, const FolderContents &contents) override;
    void keepEntries(const QByteArray &path, const FolderEntries &entries) override;

    // An entry named name changed in the folder watched as watch: it is read
    // again, and what was held below name is forgotten.
    void changedIn(int watch, const QByteArray &name);
    // Whether the reading held for watch shows name as a sub-folder.
    bool showsFolder(int watch, const QByteArray &name) const;
    // The folder watched as watch changed itself (its permissions): it is
    // read again from its folder above, with all below it.
    void changedItself(int watch);
    // The watch ended with its folder (removed, or the watch let go of).
    void watchEnded(int watch);
    // A walk has ended and its list is out, in the folder listFolder: the
    // folders it read are watched from now on, and the next walk takes
    // their readings.
    void walkEnded(const FolderId &listFolder = FolderId());
    // Every folder is read again by the next walk; the watches stay.
    void staleAll();
    // Forgets all without letting go of the watches: their instance is closed.
    void clear();

    int topWatch() const;
    bool isWatched(int watch) const { return m_byWatch.contains(watch); }
    // One path of the folder watched as watch; empty where none.
    QByteArray pathOf(int watch) const;
    int watchCount() const { return int(m_byWatch.size()); }
    // The identity of the folder watched as watch, as last read.
    FolderId idOf(int watch) const;
    // Whether a folder was found changed just after its reading was made
    // (before its watch could tell), since the last call.
    bool takeChangedWhileRead() { return std::exchange(m_changedWhileRead, false); }

private:
    struct Node
    {
        Node *parent = nullptr;
        QByteArray name;
        std::map<QByteArray, std::unique_ptr<Node>> children;
        FolderContents contents;
        bool held = false;
        bool awaitingWatch = false; // in m_unwatched
        int watch = -1;
        qsizetype nextChild = 0; // in contents.folders: the one after the last asked of
    };

    Node *nodeAt(const QByteArray &path, bool make);
    Node *lookUp(const QByteArray &path, bool make);
    static Node *childAt(Node &parent, const QByteArray &name, bool make);
    // The name of a sub-folder of parent, shared with its reading where
    // that shows it.
    static QByteArray childName(Node &parent, QByteArrayView name);
    void attach(Node &node, int watch);
    void detach(Node &node);
    void unhold(Node &node);
    // Forgets node and everything below it, one at a time: a tree may be
    // thousands of levels deep.
    void destroy(std::unique_ptr<Node> node);
    void removeChild(Node &parent, const QByteArray &name);
    // Forgets the sub-folders held that the new reading of node no longer shows.
    void pruneChildren(Node &node);
    template<typename F>
    void forEachNode(F &&f);
    // Whether the folder at path is still as contents read it.
    enum class Check { AsRead, SameTick, Changed };
    static Check check(const QByteArray &path, const FolderContents &contents);
    void watchKept(Node &node, const FolderId &listFolder);
    QByteArray pathOf(const Node &node) const;

    Watches &m_watches;
    QByteArray m_top;
    std::unique_ptr<Node> m_root;
    QHash<int, QVector<Node *>> m_byWatch;
    QByteArray m_entriesKey;
    int m_held = 0; // nodes held
    bool m_warm = false;
    Node *m_cursor = nullptr; // the folder last asked of, at m_cursorPath
    QByteArray m_cursorPath;
    // Kept by the walk going on, to be watched at its end: the whole tree
    // after the first walk, so a list, not a set to look up in.
    std::vector<Node *> m_unwatched;
    bool m_changedWhileRead = false;
    bool m_forgetting = false; // while clear() drops all without unwatching
};
