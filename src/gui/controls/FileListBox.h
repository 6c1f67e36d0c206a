// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/walk/DirList.h"

#include <QListView>

class FileListModel;

// The file list: the names of the files of a folder that match Pattern
// ("*.mp3" unless set). The list itself is the engine's FileList; the rows
// follow it lazily, as in the folder list.
class FileListBox final : public QListView
{
    Q_OBJECT

public:
    explicit FileListBox(QWidget *parent = nullptr);
    ~FileListBox() override;

    const FileList &files() const { return m_files; }

    QString path() const { return m_files.path(); }
    // Lists the files of that folder; false, and an empty list, when it
    // cannot be read.
    bool setPath(const QString &path, QString *reason = nullptr);
    bool setNativePath(const QByteArray &path, QString *reason = nullptr);
    // Takes that folder list's reading when it shows the same folder.
    void follow(const DirList *folders) { m_files.follow(folders); }
    QString pattern() const { return m_files.pattern(); }
    void setPattern(const QString &pattern);

    int listCount() const { return m_files.listCount(); }
    QString list(int index) const { return m_files.list(index); }

private:
    FileList m_files;
    FileListModel *m_model = nullptr;
};
