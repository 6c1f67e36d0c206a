// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/controls/FileListBox.h"

#include "gui/controls/LazyListModel.h"

class FileListModel final : public LazyListModel
{
public:
    FileListModel(const FileList &files, QObject *parent)
        : LazyListModel(parent)
        , m_files(files)
    {
        takeSnapshot();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_names.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_names.size())
            return {};
        return m_names.at(index.row());
    }

protected:
    void takeSnapshot() override { m_names = m_files.names(); }

private:
    const FileList &m_files;
    QStringList m_names;
};

FileListBox::FileListBox(QWidget *parent)
    : QListView(parent)
{
    m_model = new FileListModel(m_files, this);
    setModel(m_model);
    // Rows as wide as their names: a long name scrolls, it is never cut.
    setTextElideMode(Qt::ElideNone);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Laid out at once, not on a timer: during a run the rows change again
    // before such a timer fires, and the list would stay blank until the end.
    connect(m_model, &QAbstractItemModel::modelReset, this,
            &FileListBox::executeDelayedItemsLayout);
}

FileListBox::~FileListBox() = default;

bool FileListBox::setPath(const QString &path, QString *reason)
{
    return setNativePath(DiskNames::fromText(path), reason);
}

bool FileListBox::setNativePath(const QByteArray &path, QString *reason)
{
    const bool ok = m_files.setNativePath(path, reason);
    m_model->markStale();
    return ok;
}

void FileListBox::setPattern(const QString &pattern)
{
    m_files.setPattern(pattern);
    m_model->markStale();
}
