// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/walk/DirList.h"
#include "listing/ListViews.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>

struct MainFormState;

// The source lists read from disk, wired as the main window wires Dir1 and
// File1: the file list follows every change of the folder list.
struct DiskSource final
{
    explicit DiskSource(const QString &path);

    DirList dir;
    FileList files;
};

// The list run's window for tests: plain values in, every call out recorded
// in the order it came.
class FakeViews final : public ListViews
{
public:
    // Source lists from disk, shown at sourcePath.
    explicit FakeViews(const QString &sourcePath);
    // Source lists of the test's own making.
    FakeViews(FolderView &folders, const FileView &files);

    // What the window holds.
    QString destination;
    QString name = QStringLiteral("mp3.txt");
    QString title;
    bool overwriteAnswer = true;
    QDateTime clock;

    // Runs before every write of the source folder's path, with the text written.
    std::function<void(const QString &)> beforeSetPath;
    // Runs at every status text, with the text: once per entry shown.
    std::function<void(const QString &)> onStatus;
    // When set, every status text also records the walk's place in places.
    const MainFormState *state = nullptr;

    // What the run did, in order: "timer on", "name box off", "list button on",
    // "status <text>", "ask <text>", "message <kind> <text>", "editor <path>".
    QStringList events;
    // Every path written into the source folder list, as written.
    QStringList dirWrites;
    // At each status text: "<List1 bottom to top> | <Dir1.Path> | <ListToDo>".
    QStringList places;
    bool nameBoxEnabled = true;
    bool listButtonEnabled = true;
    // Leave status texts out of events (a walk over thousands of names).
    bool recordStatus = true;
    // Whether each file entry is shown as the walk writes it, as a window
    // or a progress line would show it (a quiet run shows none).
    bool showsEntries = true;
    int statusCount = 0;
    QString statusText;

    QStringList statusTexts() const;
    QStringList messages() const; // the "message ..." events alone

    // The source lists from disk, when the views were made with them.
    DiskSource *disk() { return m_disk.get(); }

    FolderView &sourceFolders() override { return m_recorder; }
    const FileView &sourceFiles() const override { return *m_files; }
    StackList &stack() override { return m_stack; }

    QString destinationFolder() const override { return destination; }
    QString listName() const override { return name; }
    QString pageTitle() override { return title; }

    void setNameBoxEnabled(bool enabled) override;
    void setListButtonEnabled(bool enabled) override;
    void setTimerEnabled(bool enabled) override;
    void setStatusText(const QString &text) override;
    bool showsEntryNow() const override { return showsEntries; }

    void showMessage(ListMessage kind, const QString &text) override;
    bool askOverwrite(const QString &text) override;

    QDateTime now() const override { return clock; }
    void openInEditor(const QString &listPath) override;

private:
    // Forwards to the source folder list and records every write of its path.
    class RecordingFolders final : public FolderView
    {
    public:
        RecordingFolders(FakeViews &owner, FolderView &inner)
            : m_owner(owner)
            , m_inner(inner)
        {}
        QString path() const override { return m_inner.path(); }
        bool setPath(const QString &path, QString *reason = nullptr) override;
        int listCount() const override { return m_inner.listCount(); }
        QString list(int index) const override { return m_inner.list(index); }
        QByteArray nativePath() const override { return m_inner.nativePath(); }
        bool setNativePath(const QByteArray &path, QString *reason = nullptr) override;
        QByteArray nativeList(int index) const override { return m_inner.nativeList(index); }
        // A fresh reading of the same folder is no write of its path.
        bool reread(QString *reason = nullptr) override { return m_inner.reread(reason); }
        void release() override { m_inner.release(); }
        FolderId id() const override { return m_inner.id(); }
        FolderId listId(int index) const override { return m_inner.listId(index); }
        void startReadingAhead(WorkPool *pool, std::shared_ptr<const FileEntries> entries) override
        {
            m_inner.startReadingAhead(pool, std::move(entries));
        }
        bool takeFileEntries(const QByteArray &relPath, FolderEntries &out) override
        {
            return m_inner.takeFileEntries(relPath, out);
        }
        void stopReadingAhead() override { m_inner.stopReadingAhead(); }
        int jobs() const override { return m_inner.jobs(); }
        QStringList unreadEntries() const override { return m_inner.unreadEntries(); }

    private:
        FakeViews &m_owner;
        FolderView &m_inner;
    };

    std::unique_ptr<DiskSource> m_disk;
    FolderView *m_folders;
    const FileView *m_files;
    RecordingFolders m_recorder;
    StackList m_stack;
};

const char *messageKindName(ListMessage kind);
