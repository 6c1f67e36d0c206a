// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliTexts.h"

using namespace Qt::StringLiterals;

namespace CliTexts {

QString prefix()
{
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
            u"le répertoire source n'est plus là (%1) ; il est surveillé de nouveau dès son "
            u"retour"_s,
            u"le répertoire source est revenu : il est surveillé et listé de nouveau"_s,
            u"avertissement : "_s,
        };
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
        u"the source folder is no longer there (%1); it is watched again as soon as it is "
        u"back"_s,
        u"the source folder is back: watched and listed again"_s,
        u"warning: "_s,
    };
}

QString badSourceDateEpoch(const QString &text)
{
    return u"SOURCE_DATE_EPOCH is not a number of seconds: "_s + text;
}

QString invalidListingType(const QString &text)
{
    return u"invalid listing type '"_s + text + u"': use 0, 1 or 2"_s;
}

QString invalidLanguage(const QString &text)
{
    return u"invalid language '"_s + text + u"': use en or fr"_s;
}

QString invalidPeriod(const QString &text)
{
    return u"invalid period '"_s + text + u"': use a whole number of minutes, 1 or more"_s;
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
    return u"SOURCE and DEST must not be empty"_s;
}

} // namespace CliTexts
