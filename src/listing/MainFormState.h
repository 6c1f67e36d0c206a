#pragma once

#include <QString>
#include <QtGlobal>

// The one shared state of the program, owned by the main window and read and
// assigned directly by every window and by the list run. Plain data: reading
// or writing a member has no side effect. Flags start false, integers 0,
// strings empty.
struct MainFormState
{
    bool DownAllow = false;
    QString BaseUrl;
    bool NeverBe = false;
    bool AutoUpdate = false;
    qint16 AutoUpdateTime = 0;
    qint16 ItsTheTime = 0;
    QString IntFichier;
    QString IntDir;
    QString TitleHtml;
    QString EnteteHtml;
    QString FinEntetHtml; // never assigned: always empty
    QString EnTete; // never read nor written
    QString Sep;
    QString BigSep;
    QString aTab;
    QString Debutl; // only the empty string is ever assigned
    QString Finl;
    qint16 ListToDo = 0;
    qint16 QUOlangue = 0; // 1 French, anything else English
    bool RUNnote = false;
    bool SHOWtime = false;
    qint16 LISTINGtype = 0;
    bool HTMLsupply = false;

    bool french() const { return QUOlangue == 1; }
};
