/*
 * Builds the interface's captions in French or English, as chosen by the flag each function takes.
 * The functions keep no state and return their texts by value, so a change of language shows only
 * once the caller asks again and sets the new texts.
 */
#include "settings/Captions.h"

#include "listing/ProgramInfo.h"

using namespace Qt::StringLiterals;

namespace Captions {

// The braces fill the result by position, so both languages must list their texts in the same
// order; a swap still compiles, since each is a QString. In Qt a single & marks the next letter as
// the shortcut: Alt+Q for "&Quit".
MainWindowTexts mainWindow(bool french)
{
    if (french)
        return {u"Fichier"_s,   u"Cacher la fenêtre"_s, u"&Quitter"_s,
                u"&A propos"_s, u"Destination"_s,       u"Faire la liste !"_s};
    return {u"File"_s,   u"Hide window"_s, u"&Quit"_s,
            u"&About"_s, u"Target"_s,      u"Make the list !"_s};
}

AboutTexts about(bool french)
{
    const QString address = ProgramInfo::downloadPage;
    if (french)
        return {u"A propos de "_s + ProgramInfo::shortName, u"Mises à jour sur le : "_s + address};
    return {u"About "_s + ProgramInfo::shortName, u"Updates available on : "_s + address};
}

OptionsTexts options(bool french)
{
    // Filled by name, unlike the brace lists above. A field set in one branch only would stay an
    // empty string in the other language.
    OptionsTexts t;
    if (french) {
        t.tab1 = u"Méthode de tri"_s;
        t.filesAndDirs = u"Fichiers et répertoires"_s;
        // The index goes from narrow to wide: 0 lists files, 1 adds the names of sub-directories,
        // 2 adds their files too.
        t.fileOption[0] = u"Fichiers du répertoire courant uniquement"_s;
        t.fileOption[1] = u"Fichiers du répertoire courant et noms des sous-répertoires"_s;
        t.fileOption[2]
            = u"Fichiers du répertoire courant, noms des sous-répertoires et fichiers des sous-répertoires"_s;
        t.misc = u"Autre"_s;
        t.check1 = u"Indiquer le jour et l'heure de création de la liste"_s;
        t.check2 = u"Ouvrir la liste une fois terminée"_s;
        t.chooseLanguage = u"Choisissez votre language"_s;
        t.htmlSupport = u"Support HTML"_s;
        t.check3 = u"Fichier de destination au format HTML"_s;
        t.label1 = u"Titre du fichier HTML"_s;
        t.mp3Server = u"Serveur MP3"_s;
        t.check4 = u"Actualiser régulièrement la liste"_s;
        t.label2 = u"Toutes les"_s;
        t.check5 = u"Autoriser le téléchargement"_s;
        t.label4 = u"URL de base"_s;
        t.cancel = u"Annuler"_s;
        t.apply = u"Appliquer"_s;
    } else {
        t.tab1 = u"Listing options"_s;
        // Doubled because Qt reads a single & in a label as a shortcut mark: "Files && Dirs" shows
        // as "Files & Dirs".
        t.filesAndDirs = u"Files && Dirs"_s;
        t.fileOption[0] = u"Only current dir's files"_s;
        t.fileOption[1] = u"Current dir's files && sub-dirs' names"_s;
        t.fileOption[2] = u"Current dir's files, sub-dirs' names and sub-dirs' files"_s;
        t.misc = u"Misc"_s;
        t.check1 = u"Write date && time @ the beginning of the file"_s;
        t.check2 = u"Open once done"_s;
        t.chooseLanguage = u"Choose your language"_s;
        t.htmlSupport = u"HTML support"_s;
        t.check3 = u"Target file is a HTML file"_s;
        t.label1 = u"HTML File Title"_s;
        t.mp3Server = u"MP3 Server"_s;
        t.check4 = u"Regularly update list"_s;
        t.label2 = u"Every"_s;
        t.check5 = u"Allow Download"_s;
        t.label4 = u"Base URL"_s;
        t.cancel = u"Cancel"_s;
        t.apply = u"Apply"_s;
    }
    return t;
}

// The sample ends in a slash because TrackEntryRoom::make() puts the folder's path straight after
// the base URL, with no separator of its own.
QString baseUrlPlaceholder(bool french)
{
    return french ? u"http://votre.ip/votre_repertoire_de_base/"_s
                  : u"http://your.ip/your_base_dir/"_s;
}

} // namespace Captions
