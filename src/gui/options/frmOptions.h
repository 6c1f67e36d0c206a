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
// picOptions_0..picOptions_2. Frame1, Frame2, Label1 and Label2 are the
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
    void ApplyLanguage();
    void applyPeriod();
    void write(const SettingKey &key, const QString &value);
    void markPeriodRefused(bool refused);
    void switchPage();
    void selectNextTab();
    void enableApply();
    int selectedLanguage() const;

    OptionsHost &m_host;

    TabStrip *tbsOptions = nullptr;
    QWidget *picOptions[3] = {};
    // Page 0: listing.
    QGroupBox *fraSample1 = nullptr;
    OptionButton *FileOption[3] = {};
    QButtonGroup *m_fileOptions = nullptr;
    QGroupBox *Frame1 = nullptr;
    CheckBox *Check1 = nullptr;
    CheckBox *Check2 = nullptr;
    // Page 1: language.
    QGroupBox *Frame3 = nullptr;
    OptionButton *Language[2] = {};
    QButtonGroup *m_languages = nullptr;
    // Page 2: HTML and server.
    QGroupBox *Frame2 = nullptr;
    CheckBox *Check3 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QGroupBox *Frame4 = nullptr;
    CheckBox *Check4 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Text2 = nullptr;
    QLabel *Label3 = nullptr;
    CheckBox *Check5 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *Text3 = nullptr;

    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdApply = nullptr;

    bool m_periodRefused = false;
};
