// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/controls/DesktopTexts.h"

using namespace Qt::StringLiterals;

namespace DesktopTexts {

// Builds the whole set of interface texts in one language, French or English, chosen by the flag
// alone. Each field gets its two wordings side by side, so a new text is added in both at once.
// The set is a plain value: one already returned keeps its language, and another language takes a
// new call.
Texts texts(bool french)
{
    // Both wordings are built at each call, which is cheap: a _s literal points to static data and
    // allocates nothing.
    const auto pick = [french](const QString &english, const QString &inFrench) {
        return french ? inFrench : english;
    };
    Texts t;
    t.runFailedTitle = pick(u"The list could not be made"_s, u"La liste n'a pas pu être faite"_s);
    t.runMendedTitle = pick(u"The list is made again"_s, u"La liste est de nouveau faite"_s);
    t.runMendedBody = pick(u"Written:"_s, u"Écrite :"_s);
    t.lastRunWritten = pick(u"Last list made at"_s, u"Dernière liste faite à"_s);
    t.lastRunFailed = pick(u"Last list failed at"_s, u"Dernière liste en échec à"_s);
    t.nextRun = pick(u"Next list at"_s, u"Prochaine liste à"_s);
    // The & marks the keyboard mnemonic, which follows the wording: B in English, N in French. The
    // next text uses R in both, so the two never share a key.
    t.openPage = pick(u"Open the page in the &browser"_s, u"Ouvrir la page dans le &navigateur"_s);
    t.reread = pick(u"&Read the folders again"_s, u"&Relire les dossiers"_s);
    t.sourceDrive = pick(u"Source drive"_s, u"Lecteur source"_s);
    t.sourceFolders = pick(u"Source folders"_s, u"Dossiers source"_s);
    t.sourceFiles = pick(u"MP3 files"_s, u"Fichiers MP3"_s);
    t.targetDrive = pick(u"Target drive"_s, u"Lecteur de destination"_s);
    t.targetFolders = pick(u"Target folders"_s, u"Dossiers de destination"_s);
    t.listName = pick(u"List file name"_s, u"Nom du fichier de la liste"_s);
    t.status = pick(u"Status"_s, u"État"_s);
    t.noEditor
        = pick(u"No program could open the list:"_s, u"Aucun programme n'a pu ouvrir la liste :"_s);
    return t;
}

} // namespace DesktopTexts
