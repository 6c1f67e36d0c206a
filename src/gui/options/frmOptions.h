// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

class CheckBox;
class OptionButton;
class OptionsHost;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TabStrip;
struct SettingKey;

// The options dialog: the only way from the user to the shared state and the
// store. Created hidden with its French texts; the constructor runs
// the load step, which copies the state into the controls and applies them
// (twice, through the nested language click), leaving Apply disabled.
// OK, Cancel, Esc and the close box discard it (WA_DeleteOnClose); only OK
// writes anything on the way out.
//
// The controls keep their historical names, as members and as object names
// (tests and the windows find them by those); each is declared below with
// its meaning. Control arrays are named with their index after an
// underscore: FileOption_0..FileOption_2, Language_0, Language_1,
// picOptions_0..picOptions_3. Frame1, Frame2, Label1 and Label2 are the
// dialog's own, not the main or About window's controls of the same names.
class frmOptions final : public QDialog
{
    Q_OBJECT

public:
    explicit frmOptions(OptionsHost &host, QWidget *parent = nullptr);
    ~frmOptions() override;

    // Selects Language(index) as code does: when this changes the selection
    // the button's click runs ApplyOptions and enables Apply. An index
    // outside 0 to 1 selects English.
    void selectLanguage(int index);

    // The page title box Text1, read by every HTML list run.
    QString titleText() const;

    // Controls to state, store, destination name and interface language.
    void ApplyOptions();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void layOut();
    void connectNotifications();
    void load();
    // Sets every caption that follows the language, on the three windows.
    void ApplyLanguage();
    void applyPeriod();
    void write(const SettingKey &key, const QString &value);
    void markPeriodRefused(bool refused);
    void switchPage();
    void selectNextTab();
    void enableApply();
    int selectedLanguage() const;

    OptionsHost &m_host;

    TabStrip *tbsOptions = nullptr; // the four tabs: listing, language, HTML, extras
    QWidget *picOptions[4] = {}; // the four pages; only the selected one is in view
    // Page 0: listing.
    QGroupBox *fraSample1 = nullptr; // frame "Files && Dirs" around the listing types
    OptionButton *FileOption[3] = {}; // listing type 0, 1 or 2 (ListingType)
    QButtonGroup *m_fileOptions = nullptr;
    QGroupBox *Frame1 = nullptr; // frame "Misc"
    CheckBox *Check1 = nullptr; // date and time in the header line (ShowTime)
    CheckBox *Check2 = nullptr; // the finished list opened in the editor (RunNote)
    // Page 1: language.
    QGroupBox *Frame3 = nullptr; // frame "Choose your language"
    OptionButton *Language[2] = {}; // English or French (Langue)
    QButtonGroup *m_languages = nullptr;
    // Page 2: HTML and server.
    QGroupBox *Frame2 = nullptr; // frame "HTML support"
    CheckBox *Check3 = nullptr; // an HTML page instead of plain text (HTML)
    QLabel *Label1 = nullptr; // "HTML File Title", before Text1
    QLineEdit *Text1 = nullptr; // the page title (TitleHTML)
    QGroupBox *Frame4 = nullptr; // frame "MP3 Server", shown with HTML on
    CheckBox *Check4 = nullptr; // regeneration on (AutoUpdate)
    QLabel *Label2 = nullptr; // "Every", before Text2
    QLineEdit *Text2 = nullptr; // regeneration's period in minutes (AutoUpdateTime)
    QLabel *Label3 = nullptr; // "minutes", after Text2
    CheckBox *Check5 = nullptr; // download links on (DownAllow)
    QLabel *Label4 = nullptr; // "Base URL", before Text3
    QLineEdit *Text3 = nullptr; // the links' base URL (BaseUrl)
    // Page 3: the additions to the list.
    QGroupBox *extrasFrame = nullptr;
    CheckBox *detailsCheck = nullptr; // track details and totals (Details)
    CheckBox *playlistCheck = nullptr; // a playlist beside the list (Playlist)
    CheckBox *jsonIndexCheck = nullptr; // a JSON index beside the list (JsonIndex)
    // The page with search and a player (ModernPage); HTML pages only.
    CheckBox *modernPageCheck = nullptr;

    QPushButton *cmdOK = nullptr; // applies and closes
    QPushButton *cmdCancel = nullptr; // closes without applying
    QPushButton *cmdApply = nullptr; // applies; enabled by any change

    bool m_periodRefused = false;
};
