// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

// The one shared state of the program, owned by the main window and read and
// assigned directly by every window and by the list run. Plain data: reading
// or writing a member has no side effect. Flags start false, integers 0,
// strings empty.
struct MainFormState
{
    bool DownAllow = false; // each file a download link under BaseUrl
    QString BaseUrl; // the links' base URL
    bool NeverBe = false; // no run has started the regeneration timer yet
    bool AutoUpdate = false; // regeneration on: the list made every period, without questions
    qint16 AutoUpdateTime = 0; // regeneration's period in minutes
    qint16 ItsTheTime = 0; // minutes counted since the last regeneration
    QString IntFichier; // the heading before the files
    QString IntDir; // the heading before the folders
    QString TitleHtml; // the HTML page's title
    QString EnteteHtml; // the HTML page's head, up to the header line
    QString FinEntetHtml; // never assigned: always empty
    QString EnTete; // never read nor written
    QString Sep; // between two entries
    QString BigSep; // before a heading, and before a folder of listing type 2
    QString aTab; // the indent of a folder's name
    QString Debutl; // only the empty string is ever assigned
    QString Finl; // after the untimed header line
    qint16 ListToDo = 0; // the walk's phase: 0 files of the folder, 1 its sub-folders
    qint16 QUOlangue = 0; // 1 French, anything else English
    bool RUNnote = false; // the finished list opened in the text editor
    bool SHOWtime = false; // the date and time in the header line
    // 0 the folder's files, 1 also its sub-folders' names, 2 also their files.
    qint16 LISTINGtype = 0;
    bool HTMLsupply = false; // an HTML page instead of plain text

    // Opt-in additions to the list, all off unless stored or asked for.
    bool Details = false; // duration, bit rate, size and tags after each track
    bool Playlist = false; // an .m3u8 playlist beside the list
    bool JsonIndex = false; // a .json index beside the list
    bool ModernPage = false; // in HTML mode, the page with search and a player

    bool french() const { return QUOlangue == 1; }
};
