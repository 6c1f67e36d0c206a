// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/MainFormState.h"
#include "listing/NamePattern.h"

#include <QByteArray>

struct FolderContents;

// The bytes a walk of listing type 2 writes for a folder's files, each
// entry after its separator, made from the folder's reading alone: the
// read-ahead's threads make them, so that the walk's own thread writes a
// folder's files as one piece where no status text shows them one by one.
// Const and safe to use from several threads at once.
class FileEntries final
{
public:
    // For a run of state whose file list picks its names with pattern,
    // which must be thread-safe (NamePattern::isThreadSafe()).
    FileEntries(const MainFormState &state, const NamePattern &pattern);

    // Adds to out the entries of the files of contents, read from the
    // folder relPath below the source, as its bytes ("Jazz/Live/"; empty
    // for the source itself).
    void append(QByteArray &out, const QByteArray &relPath, const FolderContents &contents) const;

private:
    const MainFormState m_state;
    const NamePattern m_pattern;
    const QByteArray m_baseUrl;
    const QByteArray m_sep;
};
