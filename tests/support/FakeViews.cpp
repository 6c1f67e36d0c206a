// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakeViews.h"

#include "listing/MainFormState.h"

using namespace Qt::StringLiterals;

// Plays the window for the engine's tests and keeps a log of what it was asked to do. Requests
// become lines in events that start with a fixed word, and statusTexts() and messages() find
// theirs by that word, so writer and reader must agree on it. Folder moves pass through a recorder
// that notes the path before handing it to the real list. DiskSource joins a folder list and a
// file list so that the second follows the first.
DiskSource::DiskSource(const QString &path)
{
    files.follow(&dir);
    // Connected before the setPath() below, so that the first folder reaches files too.
    QObject::connect(&dir, &DirList::changed, &dir,
                     [this] { files.setNativePath(dir.nativePath()); });
    dir.setPath(path);
}

FakeViews::FakeViews(const QString &sourcePath)
    : m_disk(std::make_unique<DiskSource>(sourcePath))
    , m_folders(&m_disk->dir)
    , m_files(&m_disk->files)
    , m_recorder(*this, *m_folders)
{}

// The views are kept by pointer, not owned, so they must outlive this object.
FakeViews::FakeViews(FolderView &folders, const FileView &files)
    : m_folders(&folders)
    , m_files(&files)
    , m_recorder(*this, folders)
{}

bool FakeViews::RecordingFolders::setPath(const QString &path, QString *reason)
{
    // Noted before the move is tried, so refused paths are in dirWrites too.
    m_owner.dirWrites.append(path);
    if (m_owner.beforeSetPath)
        m_owner.beforeSetPath(path);
    return m_inner.setPath(path, reason);
}

bool FakeViews::RecordingFolders::setNativePath(const QByteArray &path, QString *reason)
{
    const QString text = DiskNames::toText(path);
    m_owner.dirWrites.append(text);
    if (m_owner.beforeSetPath)
        m_owner.beforeSetPath(text);
    return m_inner.setNativePath(path, reason);
}

QStringList FakeViews::statusTexts() const
{
    QStringList out;
    for (const QString &event : events) {
        // "status " is 7 characters, the number mid() skips.
        if (event.startsWith(u"status "_s))
            out.append(event.mid(7));
    }
    return out;
}

QStringList FakeViews::messages() const
{
    QStringList out;
    for (const QString &event : events) {
        if (event.startsWith(u"message "_s))
            out.append(event);
    }
    return out;
}

void FakeViews::setNameBoxEnabled(bool enabled)
{
    nameBoxEnabled = enabled;
    events.append(enabled ? u"name box on"_s : u"name box off"_s);
}

void FakeViews::setListButtonEnabled(bool enabled)
{
    listButtonEnabled = enabled;
    events.append(enabled ? u"list button on"_s : u"list button off"_s);
}

void FakeViews::setTimerEnabled(bool enabled)
{
    events.append(enabled ? u"timer on"_s : u"timer off"_s);
}

void FakeViews::setStatusText(const QString &text)
{
    statusText = text;
    ++statusCount;
    // The hook runs after statusText and statusCount are updated, so it sees the new values.
    if (onStatus)
        onStatus(text);
    if (recordStatus)
        events.append(u"status "_s + text);
    // With a state attached, each status also notes the stack, the current folder and ListToDo at
    // that moment, as "a,b | /path | 3".
    if (state) {
        places.append(m_stack.items().join(u',') + u" | "_s + m_recorder.path() + u" | "_s
                      + QString::number(state->ListToDo));
    }
}

void FakeViews::showMessage(ListMessage kind, const QString &text)
{
    events.append(u"message "_s + QLatin1StringView(messageKindName(kind)) + u' ' + text);
}

bool FakeViews::askOverwrite(const QString &text)
{
    events.append(u"ask "_s + text);
    return overwriteAnswer;
}

void FakeViews::openInEditor(const QString &listPath)
{
    events.append(u"editor "_s + listPath);
}

const char *messageKindName(ListMessage kind)
{
    switch (kind) {
    case ListMessage::EmptySource:
        return "EmptySource";
    case ListMessage::Completed:
        return "Completed";
    case ListMessage::Failure:
        return "Failure";
    case ListMessage::UnreadFolders:
        return "UnreadFolders";
    }
    // Reached only by a value outside the cases above.
    return "?";
}
