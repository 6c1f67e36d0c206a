// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/WindowSession.h"

#include "gui/infowindows/Form2.h"
#include "gui/options/TabStrip.h"
#include "gui/options/frmOptions.h"
#include "listing/format/Texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The 27 texts that follow the language, read off the three real windows.
QStringList shownTexts(Form1 &window)
{
    // Both dialogs are found as children of the main window and used unchecked, so the caller has
    // to open the options dialog first. The about window is not opened by any caller here, so it
    // has to exist once the main window has started.
    const auto *options = window.findChild<frmOptions *>();
    const auto *about = window.findChild<Form2 *>();
    // Looking up by QAbstractButton lets one helper read option buttons, check boxes and push
    // buttons alike. The search starts at the dialog because names such as Frame2 exist in the
    // main window too.
    const auto button = [options](const QString &name) {
        return options->findChild<QAbstractButton *>(name)->text();
    };
    const auto frame = [options](const QString &name) {
        return options->findChild<QGroupBox *>(name)->title();
    };
    const auto label = [options](const QString &name) {
        return options->findChild<QLabel *>(name)->text();
    };
    // The order has to stay fixed, because roundTripOverEveryText() compares two such lists index
    // by index. A text added or removed here also changes the count of 27 that test expects.
    return {
        window.findChild<QMenu *>(u"mnuFile"_s)->title(),
        window.findChild<QAction *>(u"mnuHide"_s)->text(),
        window.findChild<QAction *>(u"mnuQuit"_s)->text(),
        window.findChild<QAction *>(u"mnuAbout"_s)->text(),
        window.findChild<QGroupBox *>(u"Frame2"_s)->title(),
        window.findChild<QPushButton *>(u"Command1"_s)->text(),
        about->windowTitle(),
        about->findChild<QLabel *>(u"Label2"_s)->text(),
        options->findChild<TabStrip *>(u"tbsOptions"_s)->caption(1),
        frame(u"fraSample1"_s),
        button(u"FileOption_0"_s),
        button(u"FileOption_1"_s),
        button(u"FileOption_2"_s),
        frame(u"Frame1"_s),
        button(u"Check1"_s),
        button(u"Check2"_s),
        frame(u"Frame3"_s),
        frame(u"Frame2"_s),
        button(u"Check3"_s),
        label(u"Label1"_s),
        frame(u"Frame4"_s),
        button(u"Check4"_s),
        label(u"Label2"_s),
        button(u"Check5"_s),
        label(u"Label4"_s),
        button(u"cmdCancel"_s),
        button(u"cmdApply"_s),
    };
}

// The text a control of one of the three windows shows: "Form1.mnuFile",
// "frmOptions.Check1", "frmOptions.tab1" (a tab's caption), "frmOptions.tip1"
// (its tool tip), "Form2.title" (a window's title).
QString shownText(Form1 &window, const QString &where)
{
    // "frmOptions.Check1" splits into "frmOptions" and "Check1". The second call gives no end, so
    // it takes everything after the first dot.
    const QString windowName = where.section(u'.', 0, 0);
    const QString name = where.section(u'.', 1);
    // Form1's own controls, apart from the dialog's that share their names.
    const QObject *form1Parts[] = {window.centralWidget(), window.menuBar()};
    // A window name that is neither of the two below falls back to the main window.
    QWidget *owner = &window;
    if (windowName == u"Form2"_s)
        owner = window.findChild<Form2 *>();
    else if (windowName == u"frmOptions"_s)
        owner = window.findChild<frmOptions *>();
    // A title belongs to the window itself and not to a child, so it is answered before any search
    // by name.
    if (name == u"title"_s)
        return owner->windowTitle();
    if (name.startsWith(u"tab"_s) || name.startsWith(u"tip"_s)) {
        // Only the last character is read as the number: "tip2" gives 2, and a tab numbered 10
        // would be read as 0. Control names beginning with "tab" or "tip" can't be looked up, as
        // they end up here.
        const auto *tabs = owner->findChild<TabStrip *>(u"tbsOptions"_s);
        const int number = name.right(1).toInt();
        return name.startsWith(u"tab"_s) ? tabs->caption(number) : tabs->toolTip(number);
    }
    QObject *control = nullptr;
    if (owner == &window) {
        // The first match is kept, so the central widget takes precedence over the menu bar.
        // Searching the window itself would also enter the options dialog, which is its child.
        for (const QObject *part : form1Parts) {
            if (!control)
                control = part->findChild<QObject *>(name);
        }
    } else {
        control = owner->findChild<QObject *>(name);
    }
    // A qobject_cast of a null pointer gives null, so a control that was not found drops through
    // all the casts to the marker at the end.
    if (const auto *menu = qobject_cast<QMenu *>(control))
        return menu->title();
    if (const auto *action = qobject_cast<QAction *>(control))
        return action->text();
    if (const auto *frame = qobject_cast<QGroupBox *>(control))
        return frame->title();
    if (const auto *button = qobject_cast<QAbstractButton *>(control))
        return button->text();
    if (const auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    // An unknown name becomes a readable text instead of a crash: the comparison then fails and
    // prints the name that was asked for.
    return u"<no control "_s + where + u">"_s;
}

} // namespace

// The interface language, switched by the user in the options dialog and
// seen on all three windows at once.
class TestLanguage final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // In test mode the standard locations point to separate test folders, which keeps the user's
    // own files out of the run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void everyTextInBothLanguages_data();
    void everyTextInBothLanguages();
    void roundTripOverEveryText();
    void placeholderFollowsTheLanguage();
    void reopenedAboutShowsItsFrenchTexts();
};

// There are 42 rows: the 27 texts that change with the language, in the order of shownTexts(),
// then 15 that read the same in both.
void TestLanguage::everyTextInBothLanguages_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("french");
    // The control's name serves as the row's tag and as its first value. It goes through "%s"
    // because addRow() takes a printf-style format.
    const auto row = [](const char *control, const QString &english, const QString &french) {
        QTest::addRow("%s", control) << QString::fromLatin1(control) << english << french;
    };
    // With the same text in both columns, the test checks that a switch in either direction leaves
    // it alone.
    const auto fixed = [&row](const char *control, const QString &text) {
        row(control, text, text);
    };
    const QString address = u"https://quillorn.example.org/download/"_s;

    row("Form1.mnuFile", u"&File"_s, u"&Fichier"_s);
    row("Form1.mnuHide", u"&Hide window"_s, u"&Cacher la fenêtre"_s);
    row("Form1.mnuQuit", u"&Quit"_s, u"&Quitter"_s);
    row("Form1.mnuAbout", u"&About"_s, u"&A propos"_s);
    row("Form1.Frame2", u"Target"_s, u"Destination"_s);
    row("Form1.Command1", u"Make the list !"_s, u"Faire la liste !"_s);
    row("Form2.title", u"About Quillorn v1.50.1012"_s, u"A propos de Quillorn v1.50.1012"_s);
    row("Form2.Label2", u"Updates available on : "_s + address,
        u"Mises à jour sur le : "_s + address);
    row("frmOptions.tab1", u"Listing options"_s, u"Méthode de tri"_s);
    // text() and title() return the raw string, so an ampersand shown on screen is doubled here,
    // while a single one marks the shortcut letter.
    row("frmOptions.fraSample1", u"Files && Dirs"_s, u"Fichiers et répertoires"_s);
    row("frmOptions.FileOption_0", u"Only current dir's files"_s,
        u"Fichiers du répertoire courant uniquement"_s);
    row("frmOptions.FileOption_1", u"Current dir's files && sub-dirs' names"_s,
        u"Fichiers du répertoire courant et noms des sous-répertoires"_s);
    row("frmOptions.FileOption_2", u"Current dir's files, sub-dirs' names and sub-dirs' files"_s,
        u"Fichiers du répertoire courant, noms des sous-répertoires et fichiers des "
        u"sous-répertoires"_s);
    // The main window has a Frame1 as well, listed further down as "Source"; the prefix before the
    // dot decides which of the two is read.
    row("frmOptions.Frame1", u"Misc"_s, u"Autre"_s);
    row("frmOptions.Check1", u"Write date && time @ the beginning of the file"_s,
        u"Indiquer le jour et l'heure de création de la liste"_s);
    row("frmOptions.Check2", u"Open once done"_s, u"Ouvrir la liste une fois terminée"_s);
    row("frmOptions.Frame3", u"Choose your language"_s, u"Choisissez votre language"_s);
    row("frmOptions.Frame2", u"HTML support"_s, u"Support HTML"_s);
    row("frmOptions.Check3", u"Target file is a HTML file"_s,
        u"Fichier de destination au format HTML"_s);
    row("frmOptions.Label1", u"HTML File Title"_s, u"Titre du fichier HTML"_s);
    row("frmOptions.Frame4", u"MP3 Server"_s, u"Serveur MP3"_s);
    row("frmOptions.Check4", u"Regularly update list"_s, u"Actualiser régulièrement la liste"_s);
    row("frmOptions.Label2", u"Every"_s, u"Toutes les"_s);
    row("frmOptions.Check5", u"Allow Download"_s, u"Autoriser le téléchargement"_s);
    row("frmOptions.Label4", u"Base URL"_s, u"URL de base"_s);
    row("frmOptions.cmdCancel", u"Cancel"_s, u"Annuler"_s);
    row("frmOptions.cmdApply", u"Apply"_s, u"Appliquer"_s);

    fixed("Form1.title", u"Quillorn"_s);
    fixed("Form1.Frame1", u"Source"_s);
    fixed("Form1.mnuOptions", u"&Options"_s);
    fixed("Form1.mnuWhat", u"&?"_s);
    fixed("Form1.mnuTavo", u"[&Tavo]"_s);
    fixed("frmOptions.title", u"Options"_s);
    fixed("frmOptions.tab2", u"Language"_s);
    fixed("frmOptions.tab3", u"HTML"_s);
    fixed("frmOptions.tip1", u"Fonctions de tri"_s);
    fixed("frmOptions.tip2", u"Choix du language de QUO"_s);
    fixed("frmOptions.tip3", u"Fonctions HTML, et de mises à jour"_s);
    fixed("frmOptions.Language_0", u"English"_s);
    fixed("frmOptions.Language_1", u"Français"_s);
    fixed("frmOptions.Label3", u"minutes"_s);
    fixed("frmOptions.cmdOK", u"OK"_s);
}

// Each text as the user reads it, written out here rather than taken from
// the table the windows are built from, so that a changed or misplaced
// text fails.
void TestLanguage::everyTextInBothLanguages()
{
    QFETCH(QString, control);
    QFETCH(QString, english);
    QFETCH(QString, french);

    // Each row starts a session of its own, so a language chosen by one row's clicks is not meant
    // to reach the next.
    WindowSession session;
    Form1 &window = session.start();
    // The dialog has to be open before the first comparison, since the frmOptions rows read its
    // controls.
    window.findChild<QAction *>(u"mnuOptions"_s)->trigger();
    auto *options = window.findChild<frmOptions *>();
    QVERIFY(options && options->isVisible());
    QCOMPARE(shownText(window, control), english);
    // The language buttons are on the second page.
    QTest::keyClick(options, Qt::Key_Tab, Qt::ControlModifier);
    // The click alone has to switch the language: the texts are compared at once, with neither
    // Apply nor OK in between.
    QTest::mouseClick(options->findChild<QAbstractButton *>(u"Language_1"_s), Qt::LeftButton);
    QCOMPARE(shownText(window, control), french);
    // Going back catches a text that is only ever changed in one direction.
    QTest::mouseClick(options->findChild<QAbstractButton *>(u"Language_0"_s), Qt::LeftButton);
    QCOMPARE(shownText(window, control), english);
}

// Three snapshots are taken in one session: English, French and English again. Unlike the
// row-by-row test, this one notices a text left behind while the others switch.
void TestLanguage::roundTripOverEveryText()
{
    WindowSession session;
    Form1 &window = session.start();
    window.findChild<QAction *>(u"mnuOptions"_s)->trigger();
    auto *options = window.findChild<frmOptions *>();
    QVERIFY(options && options->isVisible());
    const QStringList english = shownTexts(window);
    // Checked before the loop below, which would pass without testing anything if the list were
    // empty.
    QCOMPARE(english.size(), 27);
    // The language buttons are on the second page.
    QTest::keyClick(options, Qt::Key_Tab, Qt::ControlModifier);

    QTest::mouseClick(options->findChild<QAbstractButton *>(u"Language_1"_s), Qt::LeftButton);
    const QStringList french = shownTexts(window);
    // Every one of the 27 changed: none is left in the other language.
    for (int i = 0; i < english.size(); ++i)
        QVERIFY2(french.at(i) != english.at(i), qPrintable(english.at(i)));
    // The choice is stored by the click itself, as the text "1", and held in the running state as
    // the number 1; the dialog is still open and not applied.
    QCOMPARE(session.settings().read(SettingKeys::Langue), u"1"_s);
    QCOMPARE(window.state().QUOlangue, qint16(1));

    QTest::mouseClick(options->findChild<QAbstractButton *>(u"Language_0"_s), Qt::LeftButton);
    // Comparing whole lists also shows that each text returned to its own place.
    QCOMPARE(shownTexts(window), english);
    QCOMPARE(session.settings().read(SettingKeys::Langue), u"0"_s);

    // The texts that never change stay as they are in either language.
    const auto *tabs = options->findChild<TabStrip *>(u"tbsOptions"_s);
    // Tabs are numbered from 1, so 2 is the language page.
    QCOMPARE(tabs->caption(2), u"Language"_s);
    QCOMPARE(tabs->caption(3), u"HTML"_s);
    QCOMPARE(window.findChild<QGroupBox *>(u"Frame1"_s)->title(), u"Source"_s);
    QCOMPARE(window.findChild<QAction *>(u"mnuTavo"_s)->text(), u"[&Tavo]"_s);
}

void TestLanguage::placeholderFollowsTheLanguage()
{
    WindowSession session;
    Form1 &window = session.start();
    window.findChild<QAction *>(u"mnuOptions"_s)->trigger();
    auto *options = window.findChild<frmOptions *>();
    // The placeholder is the field's actual text, not QLineEdit's own placeholder property, so it
    // is read with text().
    auto *text3 = options->findChild<QLineEdit *>(u"Text3"_s);
    // A first start in English has swapped the French placeholder it was created with.
    QCOMPARE(text3->text(), Texts::baseUrlPlaceholder(false));
    // As in the tests above, the key moves the dialog to the page with the language buttons.
    QTest::keyClick(options, Qt::Key_Tab, Qt::ControlModifier);
    QTest::mouseClick(options->findChild<QAbstractButton *>(u"Language_1"_s), Qt::LeftButton);
    // The flag passed to Texts is true for French and false for English.
    QCOMPARE(text3->text(), Texts::baseUrlPlaceholder(true));

    // The text is set while the interface is French, and the switch back to English must leave it
    // exactly as set.
    text3->setText(u"http://your.ip/your.dir/"_s);
    QTest::mouseClick(options->findChild<QAbstractButton *>(u"Language_0"_s), Qt::LeftButton);
    QCOMPARE(text3->text(), u"http://your.ip/your.dir/"_s);
}

void TestLanguage::reopenedAboutShowsItsFrenchTexts()
{
    WindowSession session;
    Form1 &window = session.start();
    window.findChild<QAction *>(u"mnuAbout"_s)->trigger();
    auto *about = window.findChild<Form2 *>();
    QVERIFY(about && about->isVisible());
    QCOMPARE(about->windowTitle(), Texts::about(false).title);

    // The closed window goes away only once events are processed. Without the wait, the search
    // after the second trigger could return the old window.
    about->close();
    QTRY_VERIFY(!window.findChild<Form2 *>());
    window.findChild<QAction *>(u"mnuAbout"_s)->trigger();
    // The earlier pointer went stale with the closed window, so it has to be fetched again.
    about = window.findChild<Form2 *>();
    QVERIFY(about && about->isVisible());
    // Created afresh with its French texts, until the options are applied again.
    QCOMPARE(about->windowTitle(), Texts::about(true).title);
    QCOMPARE(about->findChild<QLabel *>(u"Label2"_s)->text(), Texts::about(true).updates);

    // OK is pressed with nothing changed in the dialog. Applying alone rewrites the about window,
    // which stays open meanwhile, so the same pointer is read again.
    window.findChild<QAction *>(u"mnuOptions"_s)->trigger();
    QTest::mouseClick(window.findChild<frmOptions *>()->findChild<QPushButton *>(u"cmdOK"_s),
                      Qt::LeftButton);
    QCOMPARE(about->windowTitle(), Texts::about(false).title);
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
