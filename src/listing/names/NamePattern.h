// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

// Which file names a file list shows: "*.mp3" by default, letter case
// ignored; several patterns split by ";".
class NamePattern final
{
public:
    explicit NamePattern(const QString &pattern = QStringLiteral("*.mp3"));

    QString text() const { return m_text; }
    bool matches(const QString &name) const;
    // Whether matches() may run in several threads at once: true for
    // endings alone ("*.ext"), which are compared as text; any other
    // pattern is matched by a regular expression, whose matching is
    // reentrant only.
    bool isThreadSafe() const { return m_wildcards.isEmpty(); }

private:
    QString m_text;
    QStringList m_suffixes; // "*.ext" patterns, matched as ".ext" endings
    QVector<QRegularExpression> m_wildcards; // any other pattern
};
