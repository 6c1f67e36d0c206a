// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Every text the desktop program shows or writes, in English and French, in
// one table: the captions of its windows, the words of the list file and the
// messages of a list run. The table sits in the engine, the lowest layer that
// needs it, because the list run writes its texts into the file and its
// messages; the windows above reach it from there. quillorn-list's own
// messages are in cli/CliTexts.h.
//
// Each function gives one window's or one part's texts in the language asked
// for; a text that reads the same in both languages is given in both. In a
// caption "&" marks the access key and "&&" shows one "&".
namespace Texts {

// The main window Form1.
struct MainWindowTexts
{
    // Follow the language.
    QString file; // menu mnuFile
    QString hide; // menu item mnuHide
    QString quit; // menu item mnuQuit
    QString about; // menu item mnuAbout
    QString target; // frame Frame2 around the destination side
    QString makeList; // button Command1
    // The same in both languages.
    QString source; // frame Frame1 around the source side
    QString options; // menu item mnuOptions
    QString help; // menu mnuWhat
    QString credits; // menu item mnuTavo
};

// The About window Form2.
struct AboutTexts
{
    QString title; // window title, with the program's name and version
    QString updates; // label Label2, the download page's address included
};

// The credits window Form3: the same in both languages.
struct CreditsTexts
{
    QString title; // window title, with the maker's brand page
    QString contact; // label Label1, the maker's address
};

// The options dialog frmOptions.
struct OptionsTexts
{
    // Follow the language.
    QString listingTab; // tab 1 of tbsOptions
    QString filesAndDirs; // frame fraSample1 around the listing types
    QString listingType[3]; // FileOption(0) to FileOption(2), listing types 0 to 2
    QString misc; // frame Frame1
    QString showTime; // Check1: a date and time in the header line
    QString openWhenDone; // Check2: the finished list opened in the editor
    QString chooseLanguage; // frame Frame3 around the language buttons
    QString htmlSupport; // frame Frame2
    QString htmlFile; // Check3: an HTML page instead of plain text
    QString pageTitle; // label Label1 before the page title box
    QString mp3Server; // frame Frame4
    QString regularUpdate; // Check4: the list made again every period
    QString every; // label Label2 before the period box
    QString allowDownload; // Check5: each file a download link
    QString baseUrl; // label Label4 before the base-URL box
    QString cancel; // button cmdCancel
    QString apply; // button cmdApply
    QString refusedPeriod; // tool tip of the period box while it holds no number
    QString extrasTab; // tab 4, the additions to the list
    QString extrasFrame; // frame extrasFrame
    QString details; // detailsCheck: each track's details and the totals
    QString playlist; // playlistCheck: a playlist beside the list
    QString jsonIndex; // jsonIndexCheck: a JSON index beside the list
    QString modernPage; // modernPageCheck: the page with search and a player
    // The same in both languages.
    QString title; // window title
    QString languageTab; // tab 2
    QString htmlTab; // tab 3
    QString tabTips[4]; // the tool tips of tabs 1 to 4
    QString languageName[2]; // Language(0) and Language(1)
    QString minutes; // label Label3 after the period box
    QString ok; // button cmdOK
};

// The words of the list file and the messages of a list run.
struct ListTexts
{
    // Headings of the files part and of the folders part.
    QString filesHeading;
    QString foldersHeading;
    // The "#" rules above and below a heading in a text list. The folders'
    // rule in English is one "#" shorter than its heading, as lists have
    // always been written.
    QString filesRule;
    QString foldersRule;
    // The header line: "<createdBy>" without a time, else
    // "<createdOn>date<createdAt>time<createdTimedBy>".
    QString createdBy;
    QString createdOn;
    QString createdAt;
    QString createdTimedBy;
    // The footer, before the download page's address.
    QString footerText;
    QString footerHtml;
    // Messages of a run.
    QString noMp3Found;
    QString overwrite; // after the list's path and a line break
    QString done;
    QString invalidName; // before the path
    QString invalidNameRule; // after it
    QString writeFailed; // before the path and the system's reason
    QString sourceUnreadable; // before the source folder and the system's reason
    // The reason, instead of the system's, when the list path names
    // something that is never replaced.
    QString refusedFolder;
    QString refusedFifo;
    QString refusedSocket;
    QString refusedDevice;
    // A link that someone else made in a folder others may write to: %1 the
    // link, %2 its owner.
    QString refusedLink;
    // The reasons, after sourceUnreadable, of a run whose source went away
    // under it, or was replaced by another folder.
    QString sourceGone;
    QString sourceReplaced;
    // The reason, after writeFailed, when the list would be its own playlist
    // or index.
    QString ownSidecar;
    // Folders reached by more paths than are listed in full: %1 the paths
    // cut, %2 the paths listed in full, %3 the first path cut.
    QString cutPaths;
    QString unreadFolders; // before the folders, one a line
    // Folders that changed while the walk was in them and could not be read
    // again: the intro, then per folder its path, partlyReadAfter, the last
    // sub-folder listed and partlyReadMissing.
    QString partlyRead;
    QString partlyReadAfter;
    QString partlyReadMissing;
    QString unreadEntries; // before the entries not listed, one a line
    // Track details: the totals line ("<n> <tracks>, <duration>, <size>"),
    // the sizes' decimal point and units (bytes, then kilo to exa), and the
    // page's link to its playlist.
    QString oneTrack;
    QString tracks;
    QString decimalPoint;
    QString sizeUnits[7];
    QString playlistLink;
    // The details cache's troubles: the cache's path, then one of these, then
    // the system's words in brackets and cacheFallback.
    QString cacheCannotOpen;
    QString cacheRebuilt;
    QString cacheCannotRead;
    QString cacheCannotWrite;
    QString cacheFallback;
    // A file beside the list that could not be written, before its path and
    // the system's reason.
    QString sidecarFailed;
};

// The words of the modern page that only its script shows (the search,
// the folders' buttons and the player); its headings, header line and
// footer are the list's own. "%1" stands for a number.
struct ModernPageTexts
{
    QString skipToList; // the first link, for keyboards and screen readers
    QString search; // label of the search box
    QString searchHint; // its placeholder
    QString foldAll;
    QString unfoldAll;
    QString keys; // the keyboard's shortcuts, in one line
    QString results; // name of the search results' region
    QString noMatch;
    QString oneMatch;
    QString matches; // "%1 matches"
    QString moreMatches; // after the count: only the first %1 are shown
    QString playFolder;
    QString sortByName;
    QString sortByDuration;
    QString player; // name of the player's region
    QString previous;
    QString next;
};

MainWindowTexts mainWindow(bool french);
AboutTexts about(bool french);
CreditsTexts credits();
OptionsTexts options(bool french);
ListTexts list(bool french);
ModernPageTexts modernPage(bool french);

// The base-URL box's placeholder of each language; only these two exact
// texts are swapped when the language changes.
QString baseUrlPlaceholder(bool french);

} // namespace Texts
