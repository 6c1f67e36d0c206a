// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

struct MainFormState;

// A path below a folder, one name and a "/" per level ("Jazz/Live/"; empty
// for the folder itself), kept as the bytes the system gave its names. Its
// text (for display and the files beside the list) and its link form (as
// it stands in a list's links) follow the bytes, each made when first asked
// for and kept, level by level, while the path moves: a walk pushes and
// pops a level at every move, and asks for neither form in most folders.
class DiskPath final
{
public:
    // The link form is that of state's links (percent-encoded, and
    // HTML-escaped for a page); state outlives the path.
    explicit DiskPath(const MainFormState &state);

    // Goes one level down, into the folder name (a name, no "/").
    void push(QByteArrayView name);
    // Goes one level up; the path must not be empty.
    void pop();

    int depth() const { return int(m_levels.size()); }
    bool isEmpty() const { return m_levels.empty(); }
    const QByteArray &bytes() const { return m_bytes; }
    // Decoded as DiskNames::toText() decodes the bytes.
    const QString &text() const;
    // As ListFormat::appendHrefPath() gives it: ASCII.
    QByteArrayView linkBytes() const;
    QString linkText() const { return QString::fromLatin1(linkBytes()); }

private:
    // Where a level ends in each form; in a form made only so far, the
    // levels past it have no end there yet.
    struct Level
    {
        qsizetype bytesEnd = 0;
        qsizetype textEnd = 0;
        qsizetype linkEnd = 0;
    };
    QByteArrayView levelBytes(int level) const;

    const MainFormState *m_state = nullptr;
    QByteArray m_bytes;
    // Mutable for the ends of the forms, filled in as they are made.
    mutable std::vector<Level> m_levels;
    // The forms made when asked for, of the first levels so far.
    mutable QString m_text;
    mutable int m_textLevels = 0;
    mutable QByteArray m_link;
    mutable int m_linkLevels = 0;
};
