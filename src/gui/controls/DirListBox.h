// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/walk/DirList.h"

#include <QListView>

class DirListModel;

// The folder list: the folders of the open path from the root down, each
// indented one step further, then the sub-folders of the folder shown. A
// double click or Enter opens a folder. The folder list itself is the
// engine's DirList, which the walk moves; the rows follow it lazily, so a
// walk through thousands of folders creates no widget items.
class DirListBox final : public QListView
{
    Q_OBJECT

public:
    // Shows the current folder.
    explicit DirListBox(QWidget *parent = nullptr);
    ~DirListBox() override;

    DirList &folders() { return m_folders; }
    const DirList &folders() const { return m_folders; }

    // Full path of the folder shown, without a trailing "/" except at the root.
    QString path() const { return m_folders.path(); }
    // Shows that folder, read afresh; changed() is raised before this
    // returns when the folder shown is another one. False, and nothing
    // changed, when the folder cannot be opened. Nothing is left open on
    // the folder afterwards.
    bool setPath(const QString &path, QString *reason = nullptr);
    // The same path as its bytes.
    QByteArray nativePath() const { return m_folders.nativePath(); }
    bool setNativePath(const QByteArray &path, QString *reason = nullptr);
    // When the folder shown is gone (a disk unmounted, a folder removed),
    // shows the nearest folder above it that is still there; false when it
    // was still there, read again then if one of its sub-folders is gone.
    bool settle();
    // The sub-folders of the folder shown, as full paths.
    int listCount() const { return m_folders.listCount(); }
    QString list(int index) const { return m_folders.list(index); }

Q_SIGNALS:
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void open(const QModelIndex &index);
    void showFolder();

    DirList m_folders;
    DirListModel *m_model = nullptr;
};
