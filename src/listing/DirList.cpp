/*
 * Keeps the sub-folders or the files of one folder as plain lists, filled by FolderReader. DirList
 * takes over a reading only once it has succeeded, so a failed move leaves the old folder in
 * place. FileList turns its pattern into suffixes and regular expressions, then keeps the names
 * that matches() accepts.
 */
#include "DirList.h"

#include <QRegularExpression>

DirList::DirList(QObject *parent)
    : QObject(parent)
{
}

bool DirList::setPath(const QString &path, QString *reason)
{
    const QString target = FolderReader::normalized(path);
    if (target.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("No such file or directory");
        return false;
    }
    FolderContents contents;
    if (!FolderReader::read(target, contents, reason))
        return false;
    const bool moved = target != m_path;
    m_path = target;
    m_contents = std::move(contents);
    // Emitted once the path and contents are both in place, so a slot sees the new folder. Reading
    // the same folder again emits nothing, even if its contents differ.
    if (moved)
        Q_EMIT changed();
    return true;
}

QString DirList::list(int index) const
{
    return FolderReader::childPath(m_path, m_contents.folders.at(index));
}

FileList::FileList()
{
    setPattern(QStringLiteral("*.mp3"));
}

void FileList::setPattern(const QString &pattern)
{
    m_pattern = pattern;
    m_suffixes.clear();
    m_wildcards.clear();
    const QStringList parts = pattern.split(u';', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QString p = part.trimmed();
        const QString rest = p.mid(1);
        // A star followed by no other wildcard needs just an ending test: "*.mp3;cover?.jpg" gives
        // the suffix ".mp3" and one expression. A lone "*" leaves an empty suffix, which every
        // name ends with.
        if (p.startsWith(u'*') && !rest.contains(u'*') && !rest.contains(u'?') && !rest.contains(u'['))
            m_suffixes.append(rest);
        else
            m_wildcards.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(p),
                                                  QRegularExpression::CaseInsensitiveOption));
    }
    // Names that failed the old pattern were not kept, so the folder is read again.
    if (!m_path.isEmpty())
        setPath(m_path);
}

bool FileList::matches(const QString &name) const
{
    for (const QString &suffix : m_suffixes) {
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    }
    for (const QRegularExpression &wildcard : m_wildcards) {
        if (wildcard.match(name).hasMatch())
            return true;
    }
    return false;
}

bool FileList::setPath(const QString &path, QString *reason)
{
    const QString target = FolderReader::normalized(path);
    FolderContents contents;
    if (target.isEmpty() || !FolderReader::read(target, contents, reason)) {
        m_names.clear();
        return false;
    }
    m_path = target;
    m_names.clear();
    for (const QString &name : std::as_const(contents.files)) {
        if (matches(name))
            m_names.append(name);
    }
    return true;
}
