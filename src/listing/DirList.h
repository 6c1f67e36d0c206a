#pragma once

#include "FolderReader.h"
#include "ListViews.h"

#include <QObject>
#include <QRegularExpression>
#include <QVector>

// A folder list as data: the folder shown and its sub-folders, read afresh
// at every write of the path. Widgets show it through a model; a walk moves
// it thousands of times without creating any item.
class DirList final : public QObject, public FolderView
{
    Q_OBJECT

public:
    explicit DirList(QObject *parent = nullptr);

    QString path() const override { return m_path; }
    bool setPath(const QString &path, QString *reason = nullptr) override;
    int listCount() const override { return int(m_contents.folders.size()); }
    QString list(int index) const override;
    FolderId id() const override { return m_contents.id; }
    FolderId listId(int index) const override { return m_contents.folderIds.value(index); }

    // The names of the sub-folders, without their folder.
    const QStringList &names() const { return m_contents.folders; }

Q_SIGNALS:
    // Raised before setPath() returns, when the folder shown has changed.
    void changed();

private:
    QString m_path;
    FolderContents m_contents;
};

// A file list as data: the files of a folder whose names match the pattern
// ("*.mp3" by default, letter case ignored; several patterns split by ";").
class FileList final : public FileView
{
public:
    FileList();

    QString path() const { return m_path; }
    bool setPath(const QString &path, QString *reason = nullptr);
    QString pattern() const { return m_pattern; }
    void setPattern(const QString &pattern);

    int listCount() const override { return int(m_names.size()); }
    QString list(int index) const override { return m_names.at(index); }
    const QStringList &names() const { return m_names; }

    bool matches(const QString &name) const;

private:
    QString m_path;
    QString m_pattern;
    QStringList m_suffixes;    // "*.ext" patterns, matched as ".ext" endings
    QVector<QRegularExpression> m_wildcards; // any other pattern
    QStringList m_names;
};
