#pragma once

#include <QDialog>
#include <QString>

class OptionsHost;

// The options dialog: the only way from the user to the shared state and the
// store. Created hidden with its design (French) texts; the constructor runs
// the load step, which copies the state into the controls and applies them
// (twice, through the nested language click), leaving Apply disabled.
// OK, Cancel, Esc and the close box discard it (WA_DeleteOnClose); only OK
// writes anything on the way out.
//
// Object names are the design names; control arrays are named with their
// index after an underscore: FileOption_0..FileOption_2, Language_0,
// Language_1, picOptions_0..picOptions_2.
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
};
