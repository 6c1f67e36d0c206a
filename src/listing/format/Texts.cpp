// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/format/Texts.h"

#include "listing/ProgramInfo.h"

using namespace Qt::StringLiterals;

namespace Texts {

namespace {

// One row of the table: the English text first, then the French one.
class Language
{
public:
    // The language is fixed when the object is made, so one table filled through it cannot mix the
    // two.
    explicit Language(bool french)
        : m_french(french)
    {}
    // Both texts are built before one is chosen. Swapped arguments would compile unnoticed, so the
    // English text must come first: with m_french true, "File" and "Fichier" give "Fichier".
    QString operator()(const QString &english, const QString &french) const
    {
        return m_french ? french : english;
    }

private:
    bool m_french;
};

} // namespace

MainWindowTexts mainWindow(bool french)
{
    const Language pick(french);
    MainWindowTexts t;
    t.file = pick(u"File"_s, u"Fichier"_s);
    t.hide = pick(u"Hide window"_s, u"Cacher la fenêtre"_s);
    // A translation carries its own "&", because the access key is a letter of its own wording;
    // here Q serves both languages.
    t.quit = pick(u"&Quit"_s, u"&Quitter"_s);
    t.about = pick(u"&About"_s, u"&A propos"_s);
    t.target = pick(u"Target"_s, u"Destination"_s);
    t.makeList = pick(u"Make the list !"_s, u"Faire la liste !"_s);
    // These four are set without pick() and so do not follow the language.
    t.source = u"Source"_s;
    t.options = u"Options"_s;
    t.help = u"?"_s;
    t.credits = u"[Tavo]"_s;
    return t;
}

AboutTexts about(bool french)
{
    const Language pick(french);
    const QString address = ProgramInfo::downloadPage;
    // The braces fill the struct by position, so the two texts must stay in the order in which
    // AboutTexts declares title and updates. The space that ends the picked part separates it from
    // what is joined on.
    return {
        pick(u"About "_s, u"A propos de "_s) + ProgramInfo::shortName,
        pick(u"Updates available on : "_s, u"Mises à jour sur le : "_s) + address,
    };
}

CreditsTexts credits()
{
    // Filled by position too: the title, then the contact.
    return {u"[Tavo] - "_s + ProgramInfo::brandPage, ProgramInfo::contactAddress};
}

OptionsTexts options(bool french)
{
    const Language pick(french);
    OptionsTexts t;
    t.listingTab = pick(u"Listing options"_s, u"Méthode de tri"_s);
    t.filesAndDirs = pick(u"Files && Dirs"_s, u"Fichiers et répertoires"_s);
    // The index is the listing type itself, so these three texts may be reworded but not
    // reordered.
    t.listingType[0]
        = pick(u"Only current dir's files"_s, u"Fichiers du répertoire courant uniquement"_s);
    t.listingType[1] = pick(u"Current dir's files && sub-dirs' names"_s,
                            u"Fichiers du répertoire courant et noms des sous-répertoires"_s);
    t.listingType[2] = pick(
        u"Current dir's files, sub-dirs' names and sub-dirs' files"_s,
        u"Fichiers du répertoire courant, noms des sous-répertoires et fichiers des sous-répertoires"_s);
    t.misc = pick(u"Misc"_s, u"Autre"_s);
    // A single "&" here would not be shown but would mark an access key, hence the doubled one in
    // the English caption.
    t.showTime = pick(u"Write date && time @ the beginning of the file"_s,
                      u"Indiquer le jour et l'heure de création de la liste"_s);
    t.openWhenDone = pick(u"Open once done"_s, u"Ouvrir la liste une fois terminée"_s);
    t.chooseLanguage = pick(u"Choose your language"_s, u"Choisissez votre language"_s);
    t.htmlSupport = pick(u"HTML support"_s, u"Support HTML"_s);
    t.htmlFile = pick(u"Target file is a HTML file"_s, u"Fichier de destination au format HTML"_s);
    t.pageTitle = pick(u"HTML File Title"_s, u"Titre du fichier HTML"_s);
    t.mp3Server = pick(u"MP3 Server"_s, u"Serveur MP3"_s);
    t.regularUpdate = pick(u"Regularly update list"_s, u"Actualiser régulièrement la liste"_s);
    t.every = pick(u"Every"_s, u"Toutes les"_s);
    t.allowDownload = pick(u"Allow Download"_s, u"Autoriser le téléchargement"_s);
    t.baseUrl = pick(u"Base URL"_s, u"URL de base"_s);
    t.cancel = pick(u"Cancel"_s, u"Annuler"_s);
    t.apply = pick(u"Apply"_s, u"Appliquer"_s);
    // Adjacent literals are joined before the suffix applies, so the _s on the last piece covers
    // the whole text. The space that ends the first piece keeps the two sentences apart.
    t.refusedPeriod = pick(u"Period refused: a whole number of minutes is expected. "
                           u"The previous period stays in force."_s,
                           u"Période refusée : un nombre entier de minutes est attendu. "
                           u"La période précédente reste en vigueur."_s);
    t.extrasTab = u"Extras"_s;
    t.extrasFrame = pick(u"Beyond the list"_s, u"En plus de la liste"_s);
    t.details = pick(u"Track details: duration, bit rate, size, artist and title"_s,
                     u"Durée, débit, taille, artiste et titre des morceaux"_s);
    t.playlist = pick(u"Playlist (.m3u8) beside the list"_s,
                      u"Liste de lecture (.m3u8) à côté de la liste"_s);
    t.jsonIndex
        = pick(u"JSON index (.json) beside the list"_s, u"Index JSON (.json) à côté de la liste"_s);
    t.modernPage
        = pick(u"Modern page (search, player)"_s, u"Page moderne (recherche, lecteur)"_s);
    t.title = u"Options"_s;
    t.languageTab = u"Language"_s;
    t.htmlTab = u"HTML"_s;
    // Index 0 belongs to tab 1 and index 3 to tab 4, so a tab moved in the dialog must take its
    // tip along.
    t.tabTips[0] = u"Fonctions de tri"_s;
    t.tabTips[1] = u"Choix du language de QUO"_s;
    t.tabTips[2] = u"Fonctions HTML, et de mises à jour"_s;
    t.tabTips[3] = u"Détails des morceaux, liste de lecture et index JSON"_s;
    // Each language is named in its own words, so that its readers can find it whatever language
    // is in force.
    t.languageName[0] = u"English"_s;
    t.languageName[1] = u"Français"_s;
    t.minutes = u"minutes"_s;
    t.ok = u"OK"_s;
    return t;
}

ListTexts list(bool french)
{
    const Language pick(french);
    const QString version = ProgramInfo::version;
    const QString build = ProgramInfo::buildName;
    ListTexts t;
    t.filesHeading = pick(u"FILES"_s, u"FICHIERS"_s);
    t.foldersHeading = pick(u"DIRECTORIES"_s, u"REPERTOIRES"_s);
    // The rules are fixed strings, not computed from the headings, so a reworded heading needs its
    // rule changed by hand. "FILES" has 5 letters and a rule of 9, "FICHIERS" 8 and 12,
    // "REPERTOIRES" 11 and 15.
    t.filesRule = pick(u"#########"_s, u"############"_s);
    t.foldersRule = pick(u"##############"_s, u"###############"_s);
    t.createdBy = pick(u"List created by QUOR v"_s, u"Liste générée par QUOR v"_s) + version;
    // The spaces at the joints belong to the pieces. With a time, the line reads "List created the
    // ", the date, " at ", the time, then " by QUOR v" and the version; a trimmed piece would run
    // two words together.
    t.createdOn = pick(u"List created the "_s, u"Liste générée le "_s);
    t.createdAt = pick(u" at "_s, u" à "_s);
    t.createdTimedBy = pick(u" by QUOR v"_s, u" par QUOR v"_s) + version;
    t.footerText = pick(u"Download "_s + build + u" @ "_s,
                        u"Téléchargez "_s + build + u" à cette adresse: "_s);
    // ModernPage::closing() puts this text into the page unescaped, just before the address link,
    // so a "<" or "&" added here must be written as HTML. The English words equal those of
    // footerText; the French ones end differently.
    t.footerHtml
        = pick(u"Download "_s + build + u" @ "_s, u"Téléchargez "_s + build + u" sur le "_s);
    t.noMp3Found = pick(u"No mp3 found"_s, u"Aucun mp3 trouvé"_s);
    t.overwrite = pick(u"This file exists, overwrite ?"_s,
                       u"Ce fichier existe déjà, voulez-vous le remplacer ?"_s);
    t.done = pick(u"Done !"_s, u"Liste créée !"_s);
    t.invalidName
        = pick(u"The list file name is not valid:"_s, u"Nom de fichier de liste invalide :"_s);
    t.invalidNameRule = pick(u"A name can be neither empty nor contain \"/\"."_s,
                             u"Un nom ne peut être ni vide ni contenir « / »."_s);
    t.writeFailed
        = pick(u"The list could not be written:"_s, u"La liste n'a pas pu être écrite :"_s);
    t.sourceUnreadable = pick(u"The source folder could not be read; nothing was written:"_s,
                              u"Le répertoire source n'a pas pu être lu ; rien n'a été écrit :"_s);
    t.refusedFolder = pick(u"it names a folder, which is never replaced"_s,
                           u"ce chemin désigne un répertoire, qui n'est jamais remplacé"_s);
    t.refusedFifo = pick(u"it names a named pipe (FIFO), which is never replaced"_s,
                         u"ce chemin désigne un tube nommé (FIFO), qui n'est jamais remplacé"_s);
    t.refusedSocket = pick(u"it names a socket, which is never replaced"_s,
                           u"ce chemin désigne une socket, qui n'est jamais remplacée"_s);
    t.refusedDevice = pick(u"it names a device, which is never replaced"_s,
                           u"ce chemin désigne un périphérique, qui n'est jamais remplacé"_s);
    // Both languages need both markers. The number of a marker, not its place in the sentence,
    // decides what fills it, so a translation may move them but must not renumber or drop them.
    t.refusedLink = pick(u"the link %1 was made by %2 in a folder others may write to, and is not "
                         u"followed"_s,
                         u"le lien %1 a été créé par %2 dans un répertoire où d'autres peuvent "
                         u"écrire, et n'est pas suivi"_s);
    // The French "il" in this reason and the next stands for "le répertoire source" in
    // sourceUnreadable, which they follow. A noun of another gender there would need both changed.
    t.sourceGone = pick(u"it was removed while the list was made"_s,
                        u"il a été supprimé pendant que la liste était faite"_s);
    t.sourceReplaced
        = pick(u"it was replaced by another folder while the list was made"_s,
               u"il a été remplacé par un autre répertoire pendant que la liste était faite"_s);
    t.ownSidecar = pick(u"its name is that of its own playlist or JSON index"_s,
                        u"son nom est celui de sa propre liste de lecture ou de son index JSON"_s);
    // Filled with 5, 2 and /m/a, the text opens "5 paths through links lead to folders already
    // listed 2 times" and ends "the first: /m/a".
    t.cutPaths = pick(u"%1 paths through links lead to folders already listed %2 times; their "
                      u"entries are written, their contents not, the first: %3"_s,
                      u"%1 chemins par des liens mènent à des répertoires déjà listés %2 fois ; "
                      u"leurs entrées sont écrites, pas leur contenu, le premier : %3"_s);
    t.unreadFolders = pick(u"These folders could not be read; they are listed as empty:"_s,
                           u"Ces répertoires n'ont pas pu être lus ; ils sont listés vides :"_s);
    t.partlyRead = pick(u"These folders could not be read again; they are listed in part:"_s,
                        u"Ces répertoires n'ont pas pu être relus ; ils sont listés en partie :"_s);
    // These two pieces enclose a sub-folder's name and bring their own quotation marks and
    // brackets. For the folder /m and the sub-folder Jazz the line reads: /m (its sub-folders
    // after "Jazz" are missing).
    t.partlyReadAfter = pick(u" (its sub-folders after \""_s, u" (ses sous-répertoires après « "_s);
    t.partlyReadMissing = pick(u"\" are missing)"_s, u" » manquent)"_s);
    t.unreadEntries = pick(u"These entries could not be read; they are not listed:"_s,
                           u"Ces entrées n'ont pas pu être lues ; elles ne sont pas listées :"_s);
    // Singular and plural are both stored whole, because French forms "morceaux" with an x and no
    // common ending could be added to the singular.
    t.oneTrack = pick(u"track"_s, u"morceau"_s);
    t.tracks = pick(u"tracks"_s, u"morceaux"_s);
    t.decimalPoint = pick(u"."_s, u","_s);
    // The index counts the steps up from bytes, so index 2 is "MB" or "Mo". Both arrays must keep
    // the same order and exactly seven entries, the length of sizeUnits and the bound of the loop;
    // a new unit means changing all four places.
    const char16_t *const english[7] = {u"B", u"kB", u"MB", u"GB", u"TB", u"PB", u"EB"};
    const char16_t *const frenchUnits[7] = {u"o", u"ko", u"Mo", u"Go", u"To", u"Po", u"Eo"};
    // Called without a length, fromUtf16() reads up to the zero that ends the literal.
    for (int i = 0; i < 7; ++i)
        t.sizeUnits[i] = QString::fromUtf16(french ? frenchUnits[i] : english[i]);
    t.playlistLink = pick(u"Playlist (M3U)"_s, u"Liste de lecture (M3U)"_s);
    // The leading space separates this from the cache's path, which stands before it.
    // cacheFallback starts with its own semicolon because it continues the same sentence, and
    // French puts a space before that mark.
    t.cacheCannotOpen = pick(u" cannot be opened"_s, u" ne peut pas être ouvert"_s);
    t.cacheRebuilt
        = pick(u" was damaged and has been made anew"_s, u" était abîmé et a été refait"_s);
    t.cacheCannotRead = pick(u" cannot be read"_s, u" ne peut pas être lu"_s);
    t.cacheCannotWrite = pick(u" cannot be written"_s, u" ne peut pas être écrit"_s);
    t.cacheFallback = pick(u"; tracks are read from their files"_s,
                           u" ; les morceaux sont lus dans leurs fichiers"_s);
    t.sidecarFailed = pick(u"This file beside the list could not be written:"_s,
                           u"Ce fichier à côté de la liste n'a pas pu être écrit :"_s);
    return t;
}

ModernPageTexts modernPage(bool french)
{
    const Language pick(french);
    ModernPageTexts t;
    t.skipToList = pick(u"Skip to the list"_s, u"Aller à la liste"_s);
    t.search = pick(u"Search"_s, u"Rechercher"_s);
    t.searchHint = pick(u"Folder, track, artist…"_s, u"Dossier, morceau, artiste…"_s);
    t.foldAll = pick(u"Fold all"_s, u"Tout replier"_s);
    t.unfoldAll = pick(u"Unfold all"_s, u"Tout déplier"_s);
    // Only the words are translated. The keys /, n and p are the same in both languages, since the
    // page's script takes no language; a letter changed here alone would announce a shortcut that
    // does not exist.
    t.keys = pick(u"Keys: / search, Space play or pause, n next, p previous, Esc clear"_s,
                  u"Touches : / rechercher, Espace lecture ou pause, n suivant, p précédent, "
                  u"Échap effacer"_s);
    t.results = pick(u"Search results"_s, u"Résultats de la recherche"_s);
    t.noMatch = pick(u"No match"_s, u"Aucun résultat"_s);
    t.oneMatch = pick(u"1 match"_s, u"1 résultat"_s);
    // The marker stays in the text: ModernPage::opening() copies it into a data attribute without
    // filling it, so the number is put in on the page. The singular has a text of its own and
    // needs no marker.
    t.matches = pick(u"%1 matches"_s, u"%1 résultats"_s);
    t.moreMatches = pick(u"(the first %1 shown)"_s, u"(les %1 premiers affichés)"_s);
    t.playFolder = pick(u"Play the folder"_s, u"Lire le dossier"_s);
    t.sortByName = pick(u"Sort by name"_s, u"Trier par nom"_s);
    t.sortByDuration = pick(u"Sort by duration"_s, u"Trier par durée"_s);
    t.player = pick(u"Player"_s, u"Lecteur"_s);
    t.previous = pick(u"Previous track"_s, u"Morceau précédent"_s);
    t.next = pick(u"Next track"_s, u"Morceau suivant"_s);
    return t;
}

QString baseUrlPlaceholder(bool french)
{
    // A Language made for this one choice is called at once. A caller that swaps the two
    // placeholders has to ask twice, once with each value of french.
    return Language(french)(u"http://your.ip/your_base_dir/"_s,
                            u"http://votre.ip/votre_repertoire_de_base/"_s);
}

} // namespace Texts
