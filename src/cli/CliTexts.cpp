// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliTexts.h"

using namespace Qt::StringLiterals;

namespace CliTexts {

// Builds the wording of the program's messages; nothing here prints, reads the environment or
// keeps state, so each call returns fresh strings. A run's messages come together from run(),
// which picks one language for the whole set, while the functions after it give one English usage
// error each. Some texts are complete, some hold numbered markers for the caller to fill, and some
// are fragments whose leading or trailing colon and space join them to a path or a reason.
QString prefix()
{
    // The trailing space belongs to the text: the message follows directly.
    return u"quillorn-list: "_s;
}

QString tryHelp()
{
    return u"Try 'quillorn-list --help' for more information."_s;
}

RunTexts run(bool french)
{
    if (french)
        return {
            // These values fill RunTexts by position, so their order must be that of its fields.
            // As every field is a QString, two swapped entries still compile and merely show the
            // wrong message, and one left out shifts those after it and leaves the last empty. A
            // new field needs its text at the same place in both languages.
            u"répertoire source illisible : "_s,
            u"le répertoire de travail n'existe plus ; donnez SOURCE et DEST en chemins absolus : "_s,
            u"avertissement : répertoire illisible, listé vide : "_s,
            u"avertissement : répertoire illisible au retour de « %1 », listé en partie (sans les "
            u"sous-répertoires qui suivent) : "_s,
            u"avertissement : illisible, non listé : "_s,
            u"--type 1 ou 2 liste aussi les répertoires sous SOURCE"_s,
            u" : le fichier existe déjà ; --force le remplace"_s,
            u"la limite du système pour surveiller les répertoires est atteinte (%1) : "_s,
            u"les répertoires ne peuvent pas être surveillés (%1) : "_s,
            u"la liste est refaite toutes les %1 minutes"_s,
            u"SOURCE est sur %1, où les changements faits ailleurs peuvent ne pas être vus : "_s,
            u"avertissement : "_s,
            u"aucun mp3 trouvé dans "_s,
            u"avertissement : ni HOME ni XDG_CACHE_HOME : les détails des pistes sont lus sans "
            u"cache"_s,
            u"surveille %1, liste %2"_s,
            u"liste %1 dans %2, toutes les %3 min"_s,
            u"liste %4 faite en %3 s (pistes : %1, répertoires : %2)"_s,
            u"changement : %1"_s,
            u"les changements sous SOURCE sont finis : la liste est refaite"_s,
            u"le répertoire source n'est plus là (%1) : la surveillance attend son retour"_s,
            u"le répertoire source est revenu : il est de nouveau surveillé"_s,
            u"réglages relus"_s,
            u"réglages non relus, les précédents restent : %1"_s,
            u"arrêt sur %1"_s,
            u"arrêt après des échecs de suite : %1"_s,
        };
    // The markers must mean the same as in the French set, though a sentence may place them in
    // another order. QString::arg() goes by number: with 120, 9, 2 and a.html, the text for a
    // finished run reads "listed a.html in 2 s (tracks: 120, folders: 9)".
    return {
        u"cannot read the source folder: "_s,
        u"the working folder no longer exists; give SOURCE and DEST as absolute paths: "_s,
        u"warning: cannot read folder, listed as empty: "_s,
        u"warning: cannot read folder again after \"%1\", listed in part (without the "
        u"sub-folders that follow): "_s,
        u"warning: cannot read, not listed: "_s,
        u"--type 1 or 2 also lists the folders below SOURCE"_s,
        u": the file exists; --force replaces it"_s,
        u"the system's limit of folder watches is reached (%1): "_s,
        u"cannot watch the folders (%1): "_s,
        u"the list is made again every %1 minutes"_s,
        u"SOURCE is on %1, where changes made elsewhere may not be seen: "_s,
        u"warning: "_s,
        u"no mp3 found in "_s,
        u"warning: neither HOME nor XDG_CACHE_HOME is set: track details are read without a "
        u"cache"_s,
        u"watching %1 for %2"_s,
        u"listing %1 into %2, every %3 min"_s,
        u"listed %4 in %3 s (tracks: %1, folders: %2)"_s,
        u"changed: %1"_s,
        u"changes below SOURCE have settled: listing again"_s,
        u"the source folder is gone (%1): watching for its return"_s,
        u"the source folder is back: watching it again"_s,
        u"reloaded the settings"_s,
        u"settings not reloaded, the earlier ones stay: %1"_s,
        u"stopped by %1"_s,
        u"stopped after failed runs in a row: %1"_s,
    };
}

QString badSourceDateEpoch(const QString &text)
{
    // The upper bound is the last second of the year 9999 in UTC.
    return u"SOURCE_DATE_EPOCH is not a number of seconds from 1970 to 9999 "
           u"(0 to 253402300799): "_s
        + text;
}

QString invalidListingType(const QString &text)
{
    // The quotes keep an empty value visible, as ''.
    return u"invalid listing type '"_s + text + u"': use 0, 1 or 2"_s;
}

QString invalidLanguage(const QString &text)
{
    return u"invalid language '"_s + text + u"': use en or fr"_s;
}

QString invalidPeriod(const QString &text, int longestMinutes)
{
    // The bound comes from the caller, but "(a year)" is fixed and must be reworded if the bound
    // changes. With CliOptions::longestEveryMinutes, 366 * 24 * 60, the text says "from 1 to
    // 527040 (a year)".
    return u"invalid period '"_s + text + u"': use a whole number of minutes from 1 to "_s
        + QString::number(longestMinutes) + u" (a year)"_s;
}

QString invalidFailureCount(const QString &text)
{
    return u"invalid number of failures '"_s + text + u"': use a whole number, 1 or more"_s;
}

QString unknownOption(const QString &typed, const QString &nearest)
{
    const QString unknown = u"unknown option '"_s + typed + u"'"_s;
    // An empty nearest means no suggestion. Otherwise "--jsn" with "--json" gives: unknown option
    // '--jsn'; did you mean --json?
    return nearest.isEmpty() ? unknown : unknown + u"; did you mean "_s + nearest + u"?"_s;
}

QString standardOutputOnce()
{
    return u"DEST - writes one list to standard output: not with --every or --watch"_s;
}

QString sidecarsNeedAFile()
{
    // Stored settings can turn these two on without a flag, so the text also names the flags that
    // turn them off.
    return u"DEST - writes the list to standard output; the playlist and the JSON index need a "
           u"DEST file (or --no-playlist --no-json)"_s;
}

QString unreadableSettings(const QString &file, const QString &reason)
{
    return u"cannot read the settings file "_s + file + u": "_s + reason;
}

QString cannotMakeTemporaryFolder(const QString &reason)
{
    return u"cannot make a temporary folder for the list: "_s + reason;
}

QString missingSourceAndDest()
{
    return u"missing SOURCE and DEST"_s;
}

QString missingDest()
{
    return u"missing DEST"_s;
}

QString unexpectedArgument(const QString &argument)
{
    return u"unexpected argument '"_s + argument + u"'"_s;
}

QString emptyArguments()
{
    // An argument given as "" is present but empty, which the texts for missing arguments would
    // not describe.
    return u"SOURCE and DEST must not be empty"_s;
}

} // namespace CliTexts
