#pragma once

#include <QString>

// The texts that follow the interface language: 6 on the main window, 2 on
// the About window, 19 on the options dialog. Both languages set the same
// 27 controls. "&" marks an access key, "&&" shows one "&".
namespace Captions {

struct MainWindowTexts
{
    QString file; // mnuFile
    QString hide; // mnuHide
    QString quit; // mnuQuit
    QString about; // mnuAbout
    QString target; // Frame2
    QString makeList; // Command1
};

struct AboutTexts
{
    QString title; // Form2 caption
    QString label; // Label2, download-page address included
};

struct OptionsTexts
{
    QString tab1; // tab 1 of tbsOptions
    QString filesAndDirs; // fraSample1
    QString fileOption[3]; // FileOption(0) to FileOption(2)
    QString misc; // frmOptions.Frame1
    QString check1;
    QString check2;
    QString chooseLanguage; // Frame3
    QString htmlSupport; // frmOptions.Frame2
    QString check3;
    QString label1;
    QString mp3Server; // Frame4
    QString check4;
    QString label2;
    QString check5;
    QString label4;
    QString cancel; // cmdCancel
    QString apply; // cmdApply
};

MainWindowTexts mainWindow(bool french);
AboutTexts about(bool french);
OptionsTexts options(bool french);

// The base-URL box's placeholder of each language; only these two exact
// texts are swapped when the language changes.
QString baseUrlPlaceholder(bool french);

} // namespace Captions
