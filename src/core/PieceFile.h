#pragma once

#include <QByteArray>
#include <QString>

// The list file is never held open: each piece is one open for append
// (created when missing, never truncated), one write and one close, so the
// file on disk always holds every piece written so far.
namespace PieceFile {

struct Result
{
    bool ok = true;
    QString reason; // the system's words for the failure, empty when ok
};

Result appendPiece(const QString &path, const QByteArray &bytes);
// The same for a path already in the file system's own encoding, so that a
// run of thousands of pieces encodes its list path once.
Result appendPiece(const QByteArray &nativePath, const QByteArray &bytes);

// True when a file (not a folder) exists at path.
bool exists(const QString &path);
bool exists(const QByteArray &nativePath);

Result remove(const QString &path);
Result remove(const QByteArray &nativePath);

} // namespace PieceFile
