// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "listing/names/DiskName.h"
#include "listing/publish/ListPublisher.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class QDateTime;
struct MainFormState;

// The pieces of the list file, and the rules that turn names into entries.
// The bytes of the file are produced here and nowhere else; their words, in
// both languages, come from the texts table (Texts.h).
namespace ListFormat {

// Sets Sep, BigSep, aTab, Debutl (text mode only), Finl, EnteteHtml (HTML
// mode only), IntFichier and IntDir from HTMLsupply and QUOlangue.
void setStyleStrings(MainFormState &state, const QString &htmlTitle);

// The header line; the clock is read by the caller at the moment it is composed.
QString headerLine(const MainFormState &state, const QDateTime &moment);

// The opening piece: EnteteHtml and the header line in HTML mode, the header
// line alone in text mode.
QString openingPiece(const MainFormState &state, const QDateTime &moment);

// Two CR LF and the footer text of the state's language and mode.
QString footerPiece(const MainFormState &state);

// A file name without its last four characters (the extension).
QString stem(const QString &fileName);

// & < > " as entities: names on an HTML page published by a web server.
QString escapeHtml(const QString &text);
// The entity escapeHtml() puts for u, or null where u stands as it is.
const char *htmlEntity(char16_t u);

// Percent-encodes every "/"-separated segment as UTF-8, keeping RFC 3986
// pchar but ":", so that no link can begin with a scheme of its own.
QString encodePath(const QString &path);
// The same for a path's own bytes, which need not be UTF-8.
QString encodePath(const QByteArray &path);
// The same, added to out: the encoding is ASCII, so no text is made.
void appendEncodedPath(QByteArray &out, QByteArrayView path);

// The entry text of a file: its stem, or the download link around it; the
// link names the file as it is on disk, its extension in its own case.
QString fileEntry(const MainFormState &state, const QString &relPath, const QString &fileName);

// A folder path relative to the source ("Jazz/Live/") as it stands in a
// link: percent-encoded, and HTML-escaped in HTML mode.
QString hrefPath(const MainFormState &state, const QString &relPath);
// The same from the folders' own bytes.
QString hrefPath(const MainFormState &state, const QByteArray &relPath);
// That path's bytes appended to out (it is ASCII), with no text made.
void appendHrefPath(QByteArray &out, const MainFormState &state, QByteArrayView relPath);
// The entry text of a file under a folder path already in that form (the
// walk keeps it so, one segment per level, instead of redoing it per file).
QString fileEntryUnder(const MainFormState &state, const QString &href, const QString &fileName);
// The same for a name read from disk: the link holds its bytes, the entry shows its text.
QString fileEntryUnder(const MainFormState &state, const QString &href, const DiskName &fileName);

// The same entry as the bytes of the list, appended to out: what encoding
// fileEntryUnder()'s text gives, made without the text. baseUrl is the
// state's BaseUrl encoded, href the folder's path as hrefPath() gives it,
// encoded (it is ASCII).
void appendFileEntry(QByteArray &out, const MainFormState &state, QByteArrayView baseUrl,
                     QByteArrayView href, const DiskName &fileName);

// The entry text of a folder: its name, escaped in HTML mode.
QString folderEntry(const MainFormState &state, const QString &name);
// The same entry as the bytes of the list, appended to out: what encoding
// folderEntry()'s text gives, made without the text.
void appendFolderEntry(QByteArray &out, const MainFormState &state, const DiskName &name);

// The piece as bytes: the platform's 8-bit encoding (UTF-8 here).
QByteArray encode(const QString &piece);
// The same, appended to out, so that a walk reuses one buffer for all its pieces.
void encodeInto(QByteArray &out, QStringView piece);

// Messages of the list run, in the state's language. Paths and names in
// them show their control characters escaped.
QString emptySourceMessage(const MainFormState &state);
QString overwriteQuestion(const MainFormState &state, const QString &listPath);
QString completedMessage(const MainFormState &state);
QString invalidNameMessage(const MainFormState &state, const QString &listPath);
QString writeFailedMessage(const MainFormState &state, const QString &listPath,
                           const QString &reason);
QString sourceUnreadableMessage(const MainFormState &state, const QString &folder,
                                const QString &reason);
// Why a list path that names no regular file is not written (the reason
// line of writeFailedMessage).
QString refusedTargetReason(const MainFormState &state, PublishTarget::Kind kind);
// The same for a target, which for a link not followed names it and its owner.
QString refusedTargetReason(const MainFormState &state, const PublishTarget &target);
// The warning of a walk that cut count paths to folders it had listed in
// full listedTimes times, first the first of them.
QString cutPathsWarning(const MainFormState &state, int count, int listedTimes,
                        const QString &first);
QString unreadFoldersMessage(const MainFormState &state, const QStringList &folders);

// A folder that the walk entered and listed, then could not read again on
// its way back out of one of its sub-folders: the sub-folders after that
// one are missing from the list.
struct PartlyRead
{
    QString folder;
    QString after; // the name of the last sub-folder listed
};
QString partlyReadMessage(const MainFormState &state, const QVector<PartlyRead> &folders);
// Entries ("path: reason") that are neither listed nor known to be no MP3 file.
QString unreadEntriesMessage(const MainFormState &state, const QStringList &entries);

} // namespace ListFormat
