// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/controls/DirListBox.h"

#include "gui/controls/LazyListModel.h"
#include "gui/controls/Twips.h"

#include "listing/names/DiskName.h"
#include "listing/read/FolderReader.h"

#include <QDir>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

enum Role { DepthRole = Qt::UserRole + 1, PathRole };

// Shifts each row right by its depth, as the classic folder list does. The
// row of the folder shown is the highlighted one, in the full highlight
// while the list has the keyboard focus and a pale one otherwise; the
// keyboard's place, which Enter opens, is framed while the list has it.
class IndentDelegate final : public QStyledItemDelegate
{
public:
    IndentDelegate(int step, const QAbstractItemView *view)
        : QStyledItemDelegate(const_cast<QAbstractItemView *>(view))
        , m_step(step)
        , m_view(view)
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem shifted = option;
        shifted.rect.setLeft(option.rect.left() + indent(index));
        shifted.state &= ~QStyle::State_HasFocus;
        const bool focused = m_view->hasFocus();
        if (!focused) {
            shifted.palette.setColor(QPalette::Highlight, option.palette.color(QPalette::Midlight));
            shifted.palette.setColor(QPalette::HighlightedText,
                                     option.palette.color(QPalette::Text));
        }
        QStyledItemDelegate::paint(painter, shifted, index);
        if (focused && (option.state & QStyle::State_HasFocus)) {
            painter->save();
            painter->setPen(QPen(option.palette.color(QPalette::Text), 1, Qt::DotLine));
            painter->drawRect(shifted.rect.adjusted(0, 0, -1, -1));
            painter->restore();
        }
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(indent(index), 0);
    }

private:
    int indent(const QModelIndex &index) const { return m_step * index.data(DepthRole).toInt(); }

    int m_step;
    const QAbstractItemView *m_view;
};

bool isFolder(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

class DirListModel final : public LazyListModel
{
public:
    DirListModel(const DirList &folders, const QStyle *style, QObject *parent)
        : LazyListModel(parent)
        , m_folders(folders)
        , m_openIcon(style->standardIcon(QStyle::SP_DirOpenIcon))
        , m_closedIcon(style->standardIcon(QStyle::SP_DirClosedIcon))
    {
        takeSnapshot();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_openPaths.size() + m_sub.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const int row = index.row();
        const int open = int(m_openPaths.size());
        if (!index.isValid() || row >= rowCount())
            return {};
        const bool isOpen = row < open;
        switch (role) {
        case Qt::DisplayRole:
            if (!isOpen)
                return m_sub.at(row - open).name.text;
            return row == 0 ? u"/"_s : m_openNames.at(row);
        case Qt::DecorationRole:
            return isOpen ? m_openIcon : m_closedIcon;
        case DepthRole:
            return isOpen ? row : open;
        case PathRole: // the bytes: a folder shown is opened by its own name
            return isOpen
                ? m_openPaths.at(row)
                : FolderReader::childPath(m_openPaths.constLast(), m_sub.at(row - open).name.bytes);
        default:
            return {};
        }
    }

    // The row of the folder shown.
    int shownRow() const { return int(m_openPaths.size()) - 1; }

protected:
    void takeSnapshot() override
    {
        m_openPaths.clear();
        m_openNames.clear();
        const QByteArray path = m_folders.nativePath();
        if (!path.isEmpty()) {
            m_openPaths.append(QByteArrayLiteral("/"));
            m_openNames.append(u"/"_s);
            const QList<QByteArray> parts = path.split('/');
            for (const QByteArray &part : parts) {
                if (part.isEmpty())
                    continue;
                m_openPaths.append(FolderReader::childPath(m_openPaths.constLast(), part));
                m_openNames.append(DiskNames::toText(part));
            }
        }
        m_sub = m_folders.subFolders(); // shared, not copied
    }

private:
    const DirList &m_folders;
    const QIcon m_openIcon;
    const QIcon m_closedIcon;
    QList<QByteArray> m_openPaths; // root first, the folder shown last
    QStringList m_openNames; // the last name of each, as read
    QVector<SubFolder> m_sub;
};

DirListBox::DirListBox(QWidget *parent)
    : QListView(parent)
{
    // A walk through this list reads ahead as quillorn-list does by default.
    m_folders.setJobs(DirList::chosenJobs);
    // The working folder by its bytes, which need not be UTF-8.
    const QByteArray here = FolderReader::workingFolder();
    if (here.isEmpty() || !m_folders.setNativePath(here)) {
        for (const QString &start : {QDir::homePath(), u"/"_s}) {
            if (m_folders.setPath(start))
                break;
        }
    }
    m_folders.release();
    m_model = new DirListModel(m_folders, style(), this);
    setModel(m_model);
    setItemDelegate(new IndentDelegate(Twips::toPixels(150, this), this));
    // Rows as wide as their names: a long name scrolls, it is never cut.
    setTextElideMode(Qt::ElideNone);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    connect(&m_folders, &DirList::changed, m_model, &LazyListModel::markStale);
    connect(&m_folders, &DirList::changed, this, &DirListBox::changed);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DirListBox::showFolder);
    connect(this, &QAbstractItemView::doubleClicked, this, &DirListBox::open);
    showFolder();
}

DirListBox::~DirListBox() = default;

bool DirListBox::setPath(const QString &path, QString *reason)
{
    return setNativePath(DiskNames::fromText(path), reason);
}

bool DirListBox::setNativePath(const QByteArray &path, QString *reason)
{
    const bool shown = m_folders.setNativePath(path, reason);
    // Nothing stays open on a folder the user only looks at.
    m_folders.release();
    if (!shown)
        return false;
    // The same folder read again may hold other sub-folders now.
    m_model->markStale();
    return true;
}

bool DirListBox::settle()
{
    QByteArray folder = m_folders.nativePath();
    if (folder.isEmpty())
        return false;
    if (isFolder(folder)) {
        // A disk unmounted from a sub-folder takes that folder's contents
        // along, and may take the folder: a row that leads nowhere goes.
        for (int i = 0; i < m_folders.listCount(); ++i) {
            if (!isFolder(m_folders.nativeList(i))) {
                setNativePath(folder);
                break;
            }
        }
        return false;
    }
    while (folder.size() > 1) {
        const qsizetype slash = folder.lastIndexOf('/');
        folder = slash <= 0 ? QByteArray("/") : folder.left(slash);
        if (setNativePath(folder))
            return true;
    }
    return false;
}

void DirListBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        open(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void DirListBox::open(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // A folder that cannot be opened leaves the list where it was.
    setNativePath(index.data(PathRole).toByteArray());
}

QItemSelectionModel::SelectionFlags DirListBox::selectionCommand(const QModelIndex &,
                                                                 const QEvent *) const
{
    // Keys and clicks move the keyboard's place only: the highlight stays
    // on the folder shown until another is opened.
    return QItemSelectionModel::NoUpdate;
}

void DirListBox::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    viewport()->update();
}

void DirListBox::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

void DirListBox::showFolder()
{
    const QModelIndex shown = m_model->index(m_model->shownRow());
    selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect);
    scrollTo(shown);
}
