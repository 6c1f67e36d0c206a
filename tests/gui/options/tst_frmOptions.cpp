// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/options/FakeOptionsHost.h"

#include "gui/controls/Twips.h"
#include "gui/options/CaptionButtons.h"
#include "gui/options/frmOptions.h"
#include "listing/format/Texts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTabBar>
#include <QTest>

using namespace Qt::StringLiterals;

// Drives the options dialog over a fake host and checks what its controls show, what reaches the
// settings store and in which order the host is called. A test builds an Opened from a
// MainFormState, which loads the dialog at once, then acts through the mouse, the keyboard or a
// direct call. Afterwards it compares the controls, the stored values, the host's state and the
// host's log. Loading applies the options by itself, so tests that judge the effect of a later
// action clear the log first. The host outlives the dialog, which lets a test read the store after
// the dialog has closed and deleted itself. Declaring the metatype lets a whole MainFormState
// travel in a test data column.
Q_DECLARE_METATYPE(MainFormState)

namespace {

// Both placeholders are built during static initialisation, before QTEST_MAIN creates the
// application, so the call behind them has to work without a QApplication. True selects the French
// text, false the English one.
const QString frenchPlaceholder = Texts::baseUrlPlaceholder(true);
const QString englishPlaceholder = Texts::baseUrlPlaceholder(false);

// A dialog over its host; the dialog goes first, as it does in the program.
struct Opened
{
    explicit Opened(const MainFormState &state = {})
    {
        // The state must be in the host before the dialog is created, because the dialog fills its
        // controls from it during construction. Set later, it would leave the controls showing a
        // blank state.
        host.m_state = state;
        dialog = new frmOptions(host);
    }
    // If a test closed the dialog, the QPointer is null by now and the delete does nothing. This
    // body runs before the members are destroyed, so the dialog can still reach the host while it
    // goes.
    ~Opened() { delete dialog; }

    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        // The lookup matches the object name and the type T together, so a control of that name
        // but of another class counts as not found. The qFatal below ends the whole test program
        // in that case, which is why callers use the result without a null check. The dialog keeps
        // ownership of the control.
        T *control = dialog->findChild<T *>(name);
        if (!control)
            qFatal("no control %s", qPrintable(name));
        return control;
    }
    // tbsOptions is itself a plain widget here; the QTabBar that holds the current index and the
    // tab texts is searched for among its children.
    QTabBar *tabs() const { return find<QWidget>(u"tbsOptions"_s)->findChild<QTabBar *>(); }
    QPushButton *apply() const { return find<QPushButton>(u"cmdApply"_s); }

    // Shown, as the user meets it, on the page that holds the control.
    void showPageOf(const QWidget *control)
    {
        // The dialog is created hidden, and simulated clicks and focus changes need a window that
        // is really on the screen. Later calls in the same test find it visible and go straight to
        // choosing the page.
        if (!dialog->isVisible()) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
        }
        // The four pages are picOptions_0 to picOptions_3, with the same indices as their tabs. A
        // control outside the pages, such as cmdOK, has none of them as an ancestor, so the
        // current tab stays as it is.
        for (int page = 0; page < 4; ++page) {
            if (find(u"picOptions_%1"_s.arg(page))->isAncestorOf(control))
                tabs()->setCurrentIndex(page);
        }
    }

    QStringList storedValues() const
    {
        // The list follows the order of SettingKeys::all, so two snapshots can be compared entry
        // by entry, and the "name=value" form shows in a failure message which setting differs.
        QStringList values;
        for (const SettingKey &key : SettingKeys::all)
            values << key.nameString() + u'=' + host.stored(key);
        return values;
    }

    FakeOptionsHost host;
    // A QPointer, because closing the dialog deletes it: tests wait for this to become null as
    // proof that it has gone. After that, find() and the other helpers must not be called on this
    // Opened.
    QPointer<frmOptions> dialog;
};

MainFormState everythingOn()
{
    // The values are chosen to differ from what a blank state shows: listing type 2 instead of 0,
    // French instead of English, a period of 15 instead of 60. Several tests repeat them as
    // literals (load_data and period_data both expect the 15), so a change here has to be made
    // there too.
    MainFormState state;
    state.HTMLsupply = true;
    state.TitleHtml = u"Mes MP3"_s;
    state.SHOWtime = true;
    state.RUNnote = true;
    state.LISTINGtype = 2;
    state.DownAllow = true;
    state.BaseUrl = u"http://music.example/mp3/"_s;
    state.AutoUpdate = true;
    state.AutoUpdateTime = 15;
    state.QUOlangue = 1;
    state.Details = true;
    state.Playlist = true;
    state.JsonIndex = true;
    state.ModernPage = true;
    return state;
}

void click(QAbstractButton *button)
{
    // A press and a release go through the button's own event handling, so the click has the
    // effect a user's click would have. A disabled button ignores it, which extrasStoredAsOuiNon
    // relies on.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// The 19 texts the language sets on the dialog, in the order of the caption table.
QStringList languageTexts(const Opened &o)
{
    // Three lookups are needed because a group box has a title while buttons and labels have a
    // text, and find() wants the matching type. QAbstractButton serves check boxes, option buttons
    // and push buttons alike.
    const auto title = [&](const char *name) {
        return o.find<QGroupBox>(QLatin1StringView(name))->title();
    };
    const auto text = [&](const char *name) {
        return o.find<QAbstractButton>(QLatin1StringView(name))->text();
    };
    const auto label = [&](const char *name) {
        return o.find<QLabel>(QLatin1StringView(name))->text();
    };
    return {o.tabs()->tabText(0), title("fraSample1"), text("FileOption_0"), text("FileOption_1"),
            text("FileOption_2"), title("Frame1"),     text("Check1"),       text("Check2"),
            title("Frame3"),      title("Frame2"),     text("Check3"),       label("Label1"),
            title("Frame4"),      text("Check4"),      label("Label2"),      text("Check5"),
            label("Label4"),      text("cmdCancel"),   text("cmdApply")};
}

QStringList captionTable(bool french)
{
    const Texts::OptionsTexts t = Texts::options(french);
    // Entry by entry this must match languageTexts, since the two lists are compared by position:
    // the sixth entry here, misc, is checked against the title of Frame1. A caption added to one
    // list needs a partner at the same place in the other.
    return {t.listingTab,    t.filesAndDirs, t.listingType[0], t.listingType[1], t.listingType[2],
            t.misc,          t.showTime,     t.openWhenDone,   t.chooseLanguage, t.htmlSupport,
            t.htmlFile,      t.pageTitle,    t.mp3Server,      t.regularUpdate,  t.every,
            t.allowDownload, t.baseUrl,      t.cancel,         t.apply};
}

// The texts no language changes.
QStringList fixedTexts(const Opened &o)
{
    QStringList texts {o.dialog->windowTitle()};
    // The text of tab 0 changes with the language and is checked in languageTexts, so an empty
    // string takes its place here and keeps the positions regular. Its tooltip is fixed and is
    // recorded like those of tabs 1 and 2.
    for (int i = 0; i < 3; ++i)
        texts << (i ? o.tabs()->tabText(i) : QString()) << o.tabs()->tabToolTip(i);
    texts << o.find<QAbstractButton>(u"Language_0"_s)->text()
          << o.find<QAbstractButton>(u"Language_1"_s)->text() << o.find<QLabel>(u"Label3"_s)->text()
          << o.find<QAbstractButton>(u"cmdOK"_s)->text();
    return texts;
}

// The width a caption takes as drawn, for the overlap check.
int captionWidth(const QWidget *control)
{
    // Styles may give push buttons a minimum width, so a size hint can be larger than the caption
    // needs. The width is therefore built from its parts: a 40 pixel caption with a margin of 6
    // and a frame of 2 takes 40 + 6 + 2 * 2 = 50.
    if (const auto *button = qobject_cast<const QPushButton *>(control)) {
        const QStyle *style = button->style();
        return button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width()
            + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
            + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    }
    // A control whose height depends on its width can break its caption into lines, so what counts
    // is the narrowest width it accepts, not the width of the caption on one line. Labels are
    // excepted and use their size hint below.
    if (control->hasHeightForWidth() && !qobject_cast<const QLabel *>(control))
        return control->minimumSizeHint().width();
    return control->sizeHint().width();
}

// The height of a caption's lines at the control's width.
int captionHeight(const QWidget *control)
{
    // These two classes report the height of their caption when laid out at a given width, which
    // may be several lines. For other controls one line of their font is taken as the height.
    if (const auto *check = dynamic_cast<const CheckBox *>(control))
        return check->captionHeight(check->width());
    if (const auto *option = dynamic_cast<const OptionButton *>(control))
        return option->captionHeight(option->width());
    return control->fontMetrics().height();
}

} // namespace

class TestOptionsDialog final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the tests. In test mode QStandardPaths returns separate test
    // locations, so a run does not read or change the user's own files there.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Qt Test finds the tests through these private slots and runs them in the order declared. A
    // slot with the suffix _data fills the table for the test of the same name and is run before
    // it, so the two names have to stay in step.
    void fixedModelessDialog();
    void load_data();
    void load();
    void applyWritesInOrder_data();
    void applyWritesInOrder();
    void enablingRules_data();
    void enablingRules();
    void ctrlTab_data();
    void ctrlTab();
    void tabClickSwitchesPage();
    void tabReachesTheChosenButton_data();
    void tabReachesTheChosenButton();
    void discardWritesNothing_data();
    void discardWritesNothing();
    void enterPressesNothing_data();
    void enterPressesNothing();
    void applyThenCancelKeepsApplied();
    void extrasStoredAsOuiNon();
    void titleAloneLeavesApplyButOkStoresIt();
    void period_data();
    void period();
    void languageRoundTrip();
    void selectLanguageFromCode_data();
    void selectLanguageFromCode();
    void placeholderSwap_data();
    void placeholderSwap();
    void noCaptionCut_data();
    void noCaptionCut();
};

void TestOptionsDialog::fixedModelessDialog()
{
    Opened o;
    QVERIFY(!o.dialog->isVisible()); // created hidden, centred on the screen
    const QRect screen = o.dialog->screen()->geometry();
    // A centred dialog has twice its position plus its size equal to the screen size. Doubling
    // avoids a division, and the tolerance of 1 covers an odd remainder: 409 pixels wide on a 1920
    // pixel screen puts x at 755, and 1510 + 409 - 1920 = -1.
    const QPoint offset = 2 * o.dialog->pos() + QPoint(o.dialog->width(), o.dialog->height())
        - QPoint(screen.width(), screen.height());
    QVERIFY(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1);
    QCOMPARE(o.dialog->windowTitle(), u"Options"_s);
    const Qt::WindowFlags flags = o.dialog->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
    QCOMPARE(o.dialog->minimumSize(), o.dialog->maximumSize());
    // The client area of 6120 x 4920 twips; it only grows where a caption needs more lines.
    QCOMPARE(o.dialog->width(), Twips::toPixels(6120, o.dialog));
    QVERIFY(o.dialog->height() >= Twips::toPixels(4920, o.dialog));
    QCOMPARE(o.dialog->windowModality(), Qt::NonModal);
    // Tests that press OK, Cancel or the close box depend on this attribute: they take the
    // deletion of the dialog as the sign that it has closed.
    QVERIFY(o.dialog->testAttribute(Qt::WA_DeleteOnClose));
}

void TestOptionsDialog::load_data()
{
    QTest::addColumn<MainFormState>("state");
    // These columns hold the expected result where it can differ from the state given: an index
    // with no button falls back to 0, and an empty address or period shows a default text. The
    // check boxes need no column, as they are compared with the state itself.
    QTest::addColumn<int>("listing");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("text3");

    // Text3 keeps the French placeholder it was created with, swapped for the English one.
    QTest::addRow("blank state") << MainFormState {} << 0 << 0 << QString() << u"60"_s
                                 << englishPlaceholder;
    QTest::addRow("everything on, French")
        << everythingOn() << 2 << 1 << u"Mes MP3"_s << u"15"_s << u"http://music.example/mp3/"_s;
    // There is no FileOption_7 and no Language_5. Both choices are expected to fall back to button
    // 0, and load() also checks that the corrected 0 replaces the 7 and the 5 in the host's state
    // and is what gets stored.
    MainFormState damaged;
    damaged.LISTINGtype = 7;
    damaged.QUOlangue = 5;
    QTest::addRow("indices without a button")
        << damaged << 0 << 0 << QString() << u"60"_s << englishPlaceholder;
}

void TestOptionsDialog::load()
{
    QFETCH(MainFormState, state);
    QFETCH(int, listing);
    QFETCH(int, language);
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    QFETCH(QString, text3);

    Opened o(state);
    const auto checked = [&](const QString &name) {
        return o.find<QAbstractButton>(name)->isChecked();
    };
    QCOMPARE(checked(u"Check1"_s), state.SHOWtime);
    QCOMPARE(checked(u"Check2"_s), state.RUNnote);
    QCOMPARE(checked(u"Check3"_s), state.HTMLsupply);
    QCOMPARE(checked(u"Check4"_s), state.AutoUpdate);
    QCOMPARE(checked(u"Check5"_s), state.DownAllow);
    QCOMPARE(checked(u"detailsCheck"_s), state.Details);
    QCOMPARE(checked(u"playlistCheck"_s), state.Playlist);
    QCOMPARE(checked(u"jsonIndexCheck"_s), state.JsonIndex);
    QCOMPARE(checked(u"modernPageCheck"_s), state.ModernPage);
    // The whole group is looked at, so the test also fails if a second button is checked beside
    // the expected one.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(checked(u"FileOption_%1"_s.arg(i)), i == listing);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(checked(u"Language_%1"_s.arg(i)), i == language);
    QCOMPARE(o.find<QLineEdit>(u"Text1"_s)->text(), text1);
    QCOMPARE(o.find<QLineEdit>(u"Text2"_s)->text(), text2);
    QCOMPARE(o.find<QLineEdit>(u"Text3"_s)->text(), text3);

    // The rules took effect during the load.
    const auto page = [&](int i) {
        return o.find(u"picOptions_%1"_s.arg(i));
    };
    // Right after the load page 0 is the current one and the others are disabled as a whole, so
    // isEnabled() would be false whatever the rule says. isEnabledTo() asks for the state below
    // the page and leaves the page's own out.
    QCOMPARE(o.find(u"Text1"_s)->isEnabledTo(page(2)), state.HTMLsupply);
    // The dialog has not been shown yet, so isVisible() would be false in both cases. isHidden()
    // tells whether the frame was itself told to hide.
    QCOMPARE(o.find(u"Frame4"_s)->isHidden(), !state.HTMLsupply);
    QCOMPARE(o.find(u"modernPageCheck"_s)->isEnabledTo(page(3)), state.HTMLsupply);
    QCOMPARE(o.find(u"Text2"_s)->isEnabledTo(page(2)), state.AutoUpdate);
    QCOMPARE(o.find(u"Text3"_s)->isEnabledTo(page(2)), state.DownAllow);

    // ApplyOptions ran twice, the second time after Apply was disabled.
    QVERIFY(!o.apply()->isEnabled());
    const QString relabel = language == 1 ? u"relabel French"_s : u"relabel English"_s;
    const QString listName = state.HTMLsupply ? u"setListName mp3.htm"_s : u"setListName mp3.txt"_s;
    // One run of ApplyOptions logs one setListName followed by one relabel, so two such pairs in
    // this order show that it ran twice. The filter drops the individual writes, which
    // applyWritesInOrder checks.
    QCOMPARE(o.host.takeLog().filter(QRegularExpression(u"^(relabel|setListName)"_s)),
             (QStringList {listName, relabel, listName, relabel}));
    QCOMPARE(o.host.state().LISTINGtype, listing);
    QCOMPARE(o.host.state().QUOlangue, language);
    QCOMPARE(o.host.stored(SettingKeys::ListingType), QString::number(listing));
    QCOMPARE(o.host.stored(SettingKeys::Langue), QString::number(language));
    QCOMPARE(o.host.stored(SettingKeys::TitleHTML), text1);
    // The address and the period are written only while their check boxes are on. The host starts
    // with an empty store, so with the box off the key must still be absent, although the text
    // field shows a value.
    QCOMPARE(o.host.stored(SettingKeys::BaseUrl),
             state.DownAllow ? text3 : FakeOptionsHost::absent());
    QCOMPARE(o.host.stored(SettingKeys::AutoUpdateTime),
             state.AutoUpdate ? text2 : FakeOptionsHost::absent());
}

void TestOptionsDialog::applyWritesInOrder_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("regular");
    QTest::addColumn<bool>("html");
    QTest::addColumn<QStringList>("log");

    // The writes at the start and at the end are the same for each row; only the middle depends on
    // the options. BaseUrl appears with links on and AutoUpdateTime with regular update on, so the
    // first row expects 5 + 5 + 6 = 16 entries and the second 5 + 3 + 6 = 14.
    const QStringList head {u"write ListingType"_s, u"write ShowTime"_s, u"write RunNote"_s,
                            u"write Langue"_s, u"write DownAllow"_s};
    const QStringList tail {u"write TitleHTML"_s, u"write Details"_s, u"write Playlist"_s,
                            u"write JsonIndex"_s, u"write ModernPage"_s, u"relabel English"_s};
    QTest::addRow("links and regular update on") << true << true << true
                                                 << head
            + QStringList {u"write BaseUrl"_s, u"write AutoUpdate"_s, u"write AutoUpdateTime"_s,
                           u"write HTML"_s, u"setListName mp3.htm"_s}
            + tail;
    QTest::addRow("both off, plain text") << false << false << false
                                          << head
            + QStringList {u"write AutoUpdate"_s, u"write HTML"_s, u"setListName mp3.txt"_s} + tail;
    // The frame of both is hidden with HTML output off: they are applied all the same.
    QTest::addRow("only regular update, HTML off") << false << true << false
                                                   << head
            + QStringList {u"write AutoUpdate"_s, u"write AutoUpdateTime"_s, u"write HTML"_s,
                           u"setListName mp3.txt"_s}
            + tail;
}

void TestOptionsDialog::applyWritesInOrder()
{
    QFETCH(bool, download);
    QFETCH(bool, regular);
    QFETCH(bool, html);
    QFETCH(QStringList, log);

    MainFormState state;
    state.DownAllow = download;
    state.BaseUrl = u"http://music.example/"_s;
    state.AutoUpdate = regular;
    state.AutoUpdateTime = 5;
    state.HTMLsupply = html;
    Opened o(state);
    // Values the dialog never writes, so that every write it makes shows.
    for (const SettingKey &key : SettingKeys::all)
        o.host.rawStore().write(key, u"?"_s);
    // Cleared after the store has been filled, so that the log holds nothing but the work of the
    // one ApplyOptions call below.
    o.host.clearLog();

    o.dialog->ApplyOptions();
    // The complete lists are compared, so a missing, extra or displaced call fails the test. A new
    // setting therefore needs its entry in the expected lists at the place where the dialog writes
    // it.
    QCOMPARE(o.host.takeLog(), log);
}

void TestOptionsDialog::enablingRules_data()
{
    QTest::addColumn<QString>("control");
    // Rows for text fields give 0 clicks, as the test changes their text instead. The apply column
    // is the expected state of the Apply button afterwards.
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("apply");
    QTest::addColumn<QStringList>("on"); // enabled, or shown for Frame4
    QTest::addColumn<QStringList>("off");

    // From a dialog loaded with HTML output on and everything else off.
    QTest::addRow("Check1") << u"Check1"_s << 1 << true << QStringList() << QStringList();
    QTest::addRow("Check2") << u"Check2"_s << 1 << true << QStringList() << QStringList();
    for (const QString &extra :
         {u"detailsCheck"_s, u"playlistCheck"_s, u"jsonIndexCheck"_s, u"modernPageCheck"_s})
        QTest::addRow("%s", qPrintable(extra))
            << extra << 1 << true << QStringList() << QStringList();
    QTest::addRow("another FileOption")
        << u"FileOption_1"_s << 1 << true << QStringList() << QStringList();
    // Clicking an option button that is already checked changes nothing, so Apply has to stay
    // disabled. The row for the selected language checks the same for the other group.
    QTest::addRow("the selected FileOption")
        << u"FileOption_0"_s << 1 << false << QStringList() << QStringList();
    // The modern page is an HTML page: its box does nothing with HTML off.
    QTest::addRow("Check3 off") << u"Check3"_s << 1 << true << QStringList()
                                << QStringList {u"Text1"_s, u"Frame4"_s, u"modernPageCheck"_s};
    // Two clicks bring the box back to its loaded value, yet Apply is expected to stay enabled: it
    // records that something was touched and does not compare with what is stored.
    QTest::addRow("Check3 off and on")
        << u"Check3"_s << 2 << true
        << QStringList {u"Text1"_s, u"Frame4"_s, u"modernPageCheck"_s} << QStringList();
    QTest::addRow("Check4 on") << u"Check4"_s << 1 << true << QStringList {u"Text2"_s}
                               << QStringList();
    QTest::addRow("Check4 on and off")
        << u"Check4"_s << 2 << true << QStringList() << QStringList {u"Text2"_s};
    QTest::addRow("Check5 on") << u"Check5"_s << 1 << true << QStringList {u"Text3"_s}
                               << QStringList();
    QTest::addRow("Check5 on and off")
        << u"Check5"_s << 2 << true << QStringList() << QStringList {u"Text3"_s};
    QTest::addRow("Text2 changed") << u"Text2"_s << 0 << true << QStringList() << QStringList();
    QTest::addRow("Text3 changed") << u"Text3"_s << 0 << true << QStringList() << QStringList();
    // The title is the exception among the text fields: a change to it does not enable Apply.
    // titleAloneLeavesApplyButOkStoresIt shows how it is stored all the same.
    QTest::addRow("Text1 typed in") << u"Text1"_s << 0 << false << QStringList() << QStringList();
    QTest::addRow("the other language")
        << u"Language_1"_s << 1 << true << QStringList() << QStringList();
    QTest::addRow("the selected language")
        << u"Language_0"_s << 1 << false << QStringList() << QStringList();
}

void TestOptionsDialog::enablingRules()
{
    QFETCH(QString, control);
    QFETCH(int, clicks);
    QFETCH(bool, apply);
    QFETCH(QStringList, on);
    QFETCH(QStringList, off);

    MainFormState state;
    state.HTMLsupply = true;
    Opened o(state);
    QWidget *target = o.find(control);
    o.showPageOf(target);
    o.host.clearLog();

    if (auto *edit = qobject_cast<QLineEdit *>(target)) {
        // With the state loaded here Text1 is enabled and can be typed in, while Text2 and Text3
        // are disabled because their check boxes are off. A disabled field takes no keys, so its
        // text is set from code.
        if (edit->isEnabled())
            QTest::keyClicks(edit, u"7"_s);
        else
            edit->setText(edit->text() + u'7'); // a change from code notifies as well
    }
    // For a text field the cast gives null, so its row must keep the click count at 0 and skip
    // this loop.
    for (int i = 0; i < clicks; ++i)
        click(qobject_cast<QAbstractButton *>(target));

    QCOMPARE(o.apply()->isEnabled(), apply);
    const auto isOn = [&](const QString &name) {
        QWidget *widget = o.find(name);
        // Its own switch: a box on a page not shown is disabled with its page.
        return name == u"Frame4"_s ? !widget->isHidden() : !widget->testAttribute(Qt::WA_ForceDisabled);
    };
    for (const QString &name : std::as_const(on))
        QVERIFY2(isOn(name), qPrintable(name));
    for (const QString &name : std::as_const(off))
        QVERIFY2(!isOn(name), qPrintable(name));
    // Only a language click applies the options.
    QCOMPARE(o.host.takeLog().contains(u"relabel French"_s), control == u"Language_1"_s);
}

void TestOptionsDialog::ctrlTab_data()
{
    // The from and to columns count tabs from 1, while the tab bar and the page names count from
    // 0; the test subtracts or adds 1 where they meet. Tab 4 leads back to tab 1, and with Shift
    // or Alt held the tab has to stay the same.
    QTest::addColumn<int>("from");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("to");

    QTest::addRow("Ctrl+Tab on tab 1") << 1 << Qt::KeyboardModifiers(Qt::ControlModifier) << 2;
    QTest::addRow("Ctrl+Tab on tab 2") << 2 << Qt::KeyboardModifiers(Qt::ControlModifier) << 3;
    QTest::addRow("Ctrl+Tab on tab 3") << 3 << Qt::KeyboardModifiers(Qt::ControlModifier) << 4;
    QTest::addRow("Ctrl+Tab on tab 4") << 4 << Qt::KeyboardModifiers(Qt::ControlModifier) << 1;
    QTest::addRow("Ctrl+Shift+Tab") << 2 << (Qt::ControlModifier | Qt::ShiftModifier) << 2;
    QTest::addRow("Alt+Tab") << 2 << Qt::KeyboardModifiers(Qt::AltModifier) << 2;
    QTest::addRow("Ctrl+Alt+Tab") << 2 << (Qt::ControlModifier | Qt::AltModifier) << 2;
}

void TestOptionsDialog::ctrlTab()
{
    QFETCH(int, from);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, to);

    Opened o(everythingOn());
    // The key goes to a control of the page shown: the dialog sees it first.
    const QString focused[4] = {u"Check1"_s, u"Language_0"_s, u"Text1"_s, u"detailsCheck"_s};
    // One control stands for each page. Loading with everything on matters here, since Text1 would
    // be disabled with HTML output off and could not take the focus.
    QWidget *control = o.find(focused[from - 1]);
    o.showPageOf(control);
    control->setFocus();

    QTest::keyClick(control, Qt::Key_Tab, modifiers);
    QCOMPARE(o.tabs()->currentIndex() + 1, to);
    for (int page = 0; page < 4; ++page) {
        const QWidget *panel = o.find(u"picOptions_%1"_s.arg(page));
        const bool shown = page == to - 1;
        // Pages are not switched by hiding them: the current one stands at 210 twips and the
        // others are moved far to the left and disabled. A twip is 1/1440 inch, so at 96 pixels
        // per inch 210 twips are 14 pixels.
        QCOMPARE(panel->x(), Twips::toPixels(shown ? 210 : -20000, o.dialog));
        QCOMPARE(panel->isEnabled(), shown);
    }
}

void TestOptionsDialog::tabClickSwitchesPage()
{
    Opened o;
    // Before any change of tab, tab 1 and its page are the ones seen.
    QCOMPARE(o.tabs()->currentIndex(), 0);
    QVERIFY(o.find(u"picOptions_0"_s)->isEnabled());
    QVERIFY(!o.find(u"picOptions_2"_s)->isEnabled());

    o.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(o.dialog));
    QTabBar *tabs = o.tabs();
    // The tab rectangle is in the coordinates of the tab bar, so the click has to be sent to the
    // bar and not to the dialog. Here the switch comes from the mouse, whereas showPageOf sets the
    // index from code.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    QCOMPARE(tabs->currentIndex(), 2);
    QCOMPARE(o.find(u"picOptions_2"_s)->x(), Twips::toPixels(210, o.dialog));
    QVERIFY(o.find(u"picOptions_2"_s)->isEnabled());
    QCOMPARE(o.find(u"picOptions_0"_s)->x(), Twips::toPixels(-20000, o.dialog));
    QVERIFY(!o.find(u"picOptions_0"_s)->isEnabled());
    QVERIFY(!o.find(u"picOptions_1"_s)->isEnabled());
    QCOMPARE(tabs->tabToolTip(2), u"Fonctions HTML, et de mises à jour"_s);
}

void TestOptionsDialog::tabReachesTheChosenButton_data()
{
    // The group is the part of the object name before the underscore: "FileOption" with chosen 2
    // gives FileOption_2, and the Up arrow should then lead to FileOption_1.
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("arrowTo"); // after the Up arrow
    QTest::addRow("listing type 2") << u"FileOption"_s << 2 << 1;
    QTest::addRow("listing type 1") << u"FileOption"_s << 1 << 0;
    QTest::addRow("French") << u"Language"_s << 1 << 0;
}

void TestOptionsDialog::tabReachesTheChosenButton()
{
    QFETCH(QString, group);
    QFETCH(int, chosen);
    QFETCH(int, arrowTo);
    MainFormState state;
    if (group == u"FileOption"_s)
        state.LISTINGtype = qint16(chosen);
    else
        state.QUOlangue = qint16(chosen);
    Opened o(state);
    auto *button = o.find<QAbstractButton>(u"%1_%2"_s.arg(group).arg(chosen));
    o.showPageOf(button);
    // QApplication::focusWidget() reports a widget only while one of the application's windows is
    // active, so the checks below need the dialog to be the active window first.
    QApplication::setActiveWindow(o.dialog);
    QVERIFY(QTest::qWaitForWindowActive(o.dialog));

    // Into the group from the control before it, and back from the one after.
    for (const bool forward : {true, false}) {
        QWidget *from = forward ? button->previousInFocusChain() : button->nextInFocusChain();
        // Walks the focus chain past widgets at which the Tab key would not stop, such as the
        // unchosen buttons of the group and controls on pages out of view. From the widget found,
        // a single key press must land on the chosen button.
        while (from->focusPolicy() == Qt::ClickFocus || from->focusPolicy() == Qt::NoFocus
               || !from->isEnabled() || !from->isVisible())
            from = forward ? from->previousInFocusChain() : from->nextInFocusChain();
        from->setFocus(Qt::TabFocusReason);
        QTest::keyClick(from, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), button);
    }
    // The arrow keys still move the choice, and the tab stop with it.
    QTest::keyClick(button, Qt::Key_Up);
    auto *moved = o.find<QAbstractButton>(u"%1_%2"_s.arg(group).arg(arrowTo));
    QVERIFY(moved->isChecked());
    QCOMPARE(QApplication::focusWidget(), moved);
    // The checked button is the one tab stop of its group, while the others accept the focus by
    // click only. When the choice moves, the two policies have to change places, or Tab would
    // return to the old button.
    QCOMPARE(moved->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(button->focusPolicy(), Qt::ClickFocus);
}

void TestOptionsDialog::discardWritesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << u"Esc"_s;
    QTest::newRow("Cancel") << u"Cancel"_s;
    QTest::newRow("close box") << u"close box"_s;
}

void TestOptionsDialog::discardWritesNothing()
{
    QFETCH(QString, how);

    Opened o(everythingOn());
    auto *check1 = o.find<QAbstractButton>(u"Check1"_s);
    o.showPageOf(check1);
    click(check1);
    QTest::keyClicks(o.find(u"Text2"_s), u"9"_s);
    // Taken with the changes made but not applied, so the comparison below shows what the act of
    // closing writes. The log is cleared for the same reason, as it still holds the calls from the
    // load.
    const QStringList before = o.storedValues();
    const MainFormState state = o.host.state();
    o.host.clearLog();

    if (how == u"Esc"_s)
        QTest::keyClick(check1, Qt::Key_Escape);
    else if (how == u"Cancel"_s)
        click(o.find<QAbstractButton>(u"cmdCancel"_s));
    else
        o.dialog->close();

    // The deletion may happen only once control is back in the event loop, so this keeps
    // processing events until the pointer is null or the time runs out. The store can still be
    // read afterwards because the host belongs to Opened.
    QTRY_VERIFY(o.dialog.isNull());
    QCOMPARE(o.storedValues(), before);
    QCOMPARE(o.host.takeLog(), QStringList());
    QCOMPARE(o.host.state().SHOWtime, state.SHOWtime);
    QCOMPARE(o.host.state().AutoUpdateTime, state.AutoUpdateTime);
}

void TestOptionsDialog::enterPressesNothing_data()
{
    QTest::addColumn<QString>("focused");
    // Qt has two codes here, Key_Return for the main key and Key_Enter for the one on the keypad,
    // so both are tried on the OK button.
    QTest::addColumn<int>("key");
    QTest::addRow("Return on OK") << u"cmdOK"_s << int(Qt::Key_Return);
    QTest::addRow("Enter on OK") << u"cmdOK"_s << int(Qt::Key_Enter);
    QTest::addRow("Return on Apply") << u"cmdApply"_s << int(Qt::Key_Return);
    QTest::addRow("Return in Text1") << u"Text1"_s << int(Qt::Key_Return);
    QTest::addRow("Return on Check1") << u"Check1"_s << int(Qt::Key_Return);
}

void TestOptionsDialog::enterPressesNothing()
{
    QFETCH(QString, focused);
    QFETCH(int, key);

    Opened o(everythingOn());
    auto *check2 = o.find<QAbstractButton>(u"Check2"_s);
    o.showPageOf(check2);
    click(check2); // Apply enabled, and a change not applied yet
    QWidget *control = o.find(focused);
    o.showPageOf(control);
    control->setFocus();
    const QStringList before = o.storedValues();
    o.host.clearLog();

    QTest::keyClick(control, Qt::Key(key));
    QVERIFY(!o.dialog.isNull());
    // The checks work together: OK would have closed the dialog, Apply would have disabled its
    // button, and either would have written to the store. Visibility is tested as well because a
    // closed dialog can exist a little longer before it is deleted.
    QVERIFY(o.dialog->isVisible());
    QVERIFY(o.apply()->isEnabled());
    QCOMPARE(o.storedValues(), before);
    QCOMPARE(o.host.takeLog(), QStringList());
}

void TestOptionsDialog::applyThenCancelKeepsApplied()
{
    Opened o(everythingOn());
    auto *check1 = o.find<QAbstractButton>(u"Check1"_s);
    o.showPageOf(check1);
    click(check1);
    click(o.apply());
    QVERIFY(!o.apply()->isEnabled());
    QCOMPARE(o.host.stored(SettingKeys::ShowTime), u"Non"_s);
    QVERIFY(!o.host.state().SHOWtime);

    // A second change, this time without Apply. Cancel must drop this one and leave the first in
    // place, so ShowTime stays "Non" while RunNote keeps the "Oui" from the load.
    click(o.find<QAbstractButton>(u"Check2"_s));
    click(o.find<QAbstractButton>(u"cmdCancel"_s));
    QTRY_VERIFY(o.dialog.isNull());
    QCOMPARE(o.host.stored(SettingKeys::ShowTime), u"Non"_s);
    QCOMPARE(o.host.stored(SettingKeys::RunNote), u"Oui"_s);
    QVERIFY(o.host.state().RUNnote);
}

void TestOptionsDialog::extrasStoredAsOuiNon()
{
    Opened o(MainFormState {});
    // Nothing has been clicked yet: these values come from the apply that is part of loading. They
    // are the starting point that shows which of the later ones the clicks changed.
    QCOMPARE(o.host.stored(SettingKeys::Details), u"Non"_s);
    QCOMPARE(o.host.stored(SettingKeys::Playlist), u"Non"_s);
    QCOMPARE(o.host.stored(SettingKeys::JsonIndex), u"Non"_s);
    QCOMPARE(o.host.stored(SettingKeys::ModernPage), u"Non"_s);
    auto *details = o.find<QAbstractButton>(u"detailsCheck"_s);
    o.showPageOf(details);
    QCOMPARE(o.tabs()->currentIndex(), 3);
    click(details);
    click(o.find<QAbstractButton>(u"jsonIndexCheck"_s));
    // Disabled while HTML is off, so a click leaves it off.
    auto *modern = o.find<QAbstractButton>(u"modernPageCheck"_s);
    click(modern);
    QVERIFY(!modern->isEnabled() && !modern->isChecked());
    click(o.apply());
    QCOMPARE(o.host.stored(SettingKeys::ModernPage), u"Non"_s);
    QCOMPARE(o.host.stored(SettingKeys::Details), u"Oui"_s);
    QCOMPARE(o.host.stored(SettingKeys::Playlist), u"Non"_s);
    QCOMPARE(o.host.stored(SettingKeys::JsonIndex), u"Oui"_s);
    QVERIFY(o.host.state().Details && !o.host.state().Playlist && o.host.state().JsonIndex);
}

void TestOptionsDialog::titleAloneLeavesApplyButOkStoresIt()
{
    Opened o(everythingOn());
    auto *text1 = o.find<QLineEdit>(u"Text1"_s);
    o.showPageOf(text1);
    // With the old title selected, the typed characters replace it instead of being added to it.
    text1->selectAll();
    QTest::keyClicks(text1, u"New songs"_s);
    QVERIFY(!o.apply()->isEnabled());
    QCOMPARE(o.dialog->titleText(), u"New songs"_s); // what an HTML run reads before any apply

    // OK applies the options even while the Apply button is disabled. If it depended on that
    // button, a change to the title alone would be lost.
    click(o.find<QAbstractButton>(u"cmdOK"_s));
    QTRY_VERIFY(o.dialog.isNull());
    QCOMPARE(o.host.stored(SettingKeys::TitleHTML), u"New songs"_s);
    QCOMPARE(o.host.state().TitleHtml, u"New songs"_s);
}

void TestOptionsDialog::period_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("refused");

    // Stored as typed, converted for the state.
    QTest::addRow("007") << u"007"_s << u"007"_s << 7 << false;
    // A tie goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Both rows are needed:
    // rounding ties upwards would also give 4 for the second and differ only on the first, with 3.
    QTest::addRow("2.5 rounds to even") << u"2.5"_s << u"2.5"_s << 2 << false;
    QTest::addRow("3.5 rounds to even") << u"3.5"_s << u"3.5"_s << 4 << false;
    QTest::addRow("zero is kept") << u"0"_s << u"0"_s << 0 << false;
    QTest::addRow("negative is kept") << u"-5"_s << u"-5"_s << -5 << false;
    // Refused: the period of the load (15) stays in the state and the store.
    QTest::addRow("letters") << u"abc"_s << u"15"_s << 15 << true;
    QTest::addRow("empty") << QString() << u"15"_s << 15 << true;
    QTest::addRow("a sign alone") << u"-"_s << u"15"_s << 15 << true;
}

void TestOptionsDialog::period()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(int, minutes);
    QFETCH(bool, refused);

    Opened o(everythingOn());
    auto *text2 = o.find<QLineEdit>(u"Text2"_s);
    o.showPageOf(text2);
    text2->selectAll();
    // The field is emptied by a key of its own because typing the empty string of one row sends
    // nothing and would leave the loaded 15 in place.
    QTest::keyClick(text2, Qt::Key_Delete);
    QTest::keyClicks(text2, typed);
    // Confirms that the field let the characters through. The refusal under test belongs to
    // applying, so "abc" has to reach the field intact.
    QCOMPARE(text2->text(), typed);
    click(o.apply());

    QCOMPARE(o.host.stored(SettingKeys::AutoUpdateTime), stored);
    QCOMPARE(o.host.state().AutoUpdateTime, minutes);
    // A refused period does not switch regular update off: the check box setting is still applied
    // and the previous period stays in force.
    QCOMPARE(o.host.stored(SettingKeys::AutoUpdate), u"Oui"_s);
    QVERIFY(o.host.state().AutoUpdate);
    // The refusal is visible in two ways that must agree: a dynamic property named "refused" on
    // the field and a tooltip, which is empty when the period is accepted.
    QCOMPARE(text2->property("refused").toBool(), refused);
    QCOMPARE(text2->toolTip().isEmpty(), !refused);

    if (refused) {
        // Corrected: the mark goes as soon as the text is a number.
        text2->selectAll();
        QTest::keyClicks(text2, u"30"_s);
        QVERIFY(!text2->property("refused").toBool());
        QVERIFY(text2->toolTip().isEmpty());
        click(o.apply());
        QCOMPARE(o.host.stored(SettingKeys::AutoUpdateTime), u"30"_s);
        QCOMPARE(o.host.state().AutoUpdateTime, 30);
    }
}

void TestOptionsDialog::languageRoundTrip()
{
    Opened o;
    const QStringList fixed = fixedTexts(o);
    QCOMPARE(languageTexts(o), captionTable(false));

    // The dialog starts in English, so French comes first and English second; this makes both
    // clicks a real change. In the other order the first click would hit the selected language and
    // do nothing.
    for (const int language : {1, 0}) {
        const bool french = language == 1;
        auto *button = o.find<QAbstractButton>(u"Language_%1"_s.arg(language));
        o.showPageOf(button);
        o.host.clearLog();
        click(button);
        QCOMPARE(languageTexts(o), captionTable(french));
        QCOMPARE(fixedTexts(o), fixed);
        QVERIFY(o.host.takeLog().contains(french ? u"relabel French"_s : u"relabel English"_s));
        QCOMPARE(o.host.state().QUOlangue, language);
        QCOMPARE(o.host.stored(SettingKeys::Langue), QString::number(language));
        // A language click applies the options at once, as the state and the store show, and still
        // leaves Apply enabled. Applying through the button itself disables it.
        QVERIFY(o.apply()->isEnabled());
    }
    // Comparing with the snapshot proves that the texts did not change, and comparing the snapshot
    // with literals proves that they were right to begin with. The empty second entry is the place
    // kept for the text of tab 0.
    QCOMPARE(fixed,
             (QStringList {u"Options"_s, QString(), u"Fonctions de tri"_s, u"Language"_s,
                           u"Choix du language de QUO"_s, u"HTML"_s,
                           u"Fonctions HTML, et de mises à jour"_s, u"English"_s, u"Français"_s,
                           u"minutes"_s, u"OK"_s}));

    // A label shows "&&" as one "&" only with a buddy; buttons, frames and tabs always do.
    const QList<QLabel *> labels = o.dialog->findChildren<QLabel *>();
    for (const QLabel *label : labels)
        QVERIFY2(!label->text().contains(u'&') || label->buddy(), qPrintable(label->objectName()));
}

void TestOptionsDialog::selectLanguageFromCode_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("applied");

    QTest::addRow("the other language") << 0 << 1 << 1 << true;
    QTest::addRow("the selected language") << 1 << 1 << 1 << false;
    // An index with no button counts as 0. From French, 4 therefore selects English and applies
    // it, while -1 from English asks for what is already selected and must leave the host
    // untouched.
    QTest::addRow("outside 0 to 1 is English") << 1 << 4 << 0 << true;
    QTest::addRow("outside 0 to 1, already English") << 0 << -1 << 0 << false;
}

void TestOptionsDialog::selectLanguageFromCode()
{
    QFETCH(int, start);
    QFETCH(int, index);
    QFETCH(int, selected);
    QFETCH(bool, applied);

    MainFormState state;
    state.QUOlangue = qint16(start);
    Opened o(state);
    o.host.clearLog();
    o.dialog->selectLanguage(index);
    QVERIFY(o.find<QAbstractButton>(u"Language_%1"_s.arg(selected))->isChecked());
    // The applied column covers two effects that go together: Apply becomes enabled and the host
    // is called. For a choice that changes nothing, both must be missing.
    QCOMPARE(o.apply()->isEnabled(), applied);
    QCOMPARE(o.host.takeLog().isEmpty(), !applied);
    QCOMPARE(o.host.state().QUOlangue, selected);
}

void TestOptionsDialog::placeholderSwap_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("download");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::addRow("French placeholder to English")
        << 1 << true << frenchPlaceholder << englishPlaceholder;
    QTest::addRow("English placeholder to French")
        << 0 << true << englishPlaceholder << frenchPlaceholder;
    // With links off the loaded address is not used and the field holds the placeholder of the
    // current language. It has to follow the language too, even though the field is disabled.
    QTest::addRow("links off: the French placeholder too")
        << 0 << false << QString() << frenchPlaceholder;
    QTest::addRow("the store's default, to English")
        << 1 << true << u"http://your.ip/your.dir/"_s << u"http://your.ip/your.dir/"_s;
    QTest::addRow("the store's default, to French")
        << 0 << true << u"http://your.ip/your.dir/"_s << u"http://your.ip/your.dir/"_s;
    QTest::addRow("a typed address")
        << 1 << true << u"http://music.example/"_s << u"http://music.example/"_s;
    // A text is swapped only if it equals a placeholder exactly. One that differs in letter case,
    // or by the trailing blank of the next row, counts as the user's own and is kept.
    QTest::addRow("letter case differs")
        << 0 << true << u"http://your.ip/Your_base_dir/"_s << u"http://your.ip/Your_base_dir/"_s;
    QTest::addRow("placeholder with a blank")
        << 1 << true << frenchPlaceholder + u' ' << frenchPlaceholder + u' ';
}

void TestOptionsDialog::placeholderSwap()
{
    QFETCH(int, from);
    QFETCH(bool, download);
    QFETCH(QString, before);
    QFETCH(QString, after);

    MainFormState state;
    state.QUOlangue = qint16(from);
    state.DownAllow = download;
    state.BaseUrl = before;
    Opened o(state);
    // Chooses the language that is not the current one: from 1 gives 0 and from 0 gives 1, so the
    // swap code is sure to run.
    o.dialog->selectLanguage(1 - from);
    QCOMPARE(o.find<QLineEdit>(u"Text3"_s)->text(), after);
}

void TestOptionsDialog::noCaptionCut_data()
{
    QTest::addColumn<int>("language");
    QTest::addRow("English") << 0;
    QTest::addRow("French") << 1;
}

// Every caption shows whole with the fonts at hand: it fits its control, no
// other control covers it, and every control lies inside its container.
void TestOptionsDialog::noCaptionCut()
{
    QFETCH(int, language);

    // Hidden controls are skipped below, so the state has to bring as many as possible into view.
    // With HTML output off, for example, Frame4 would be hidden and its captions left unchecked.
    MainFormState state = everythingOn();
    state.QUOlangue = qint16(language);
    Opened o(state);
    o.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(o.dialog));

    const QList<QWidget *> all = o.dialog->findChildren<QWidget *>();
    for (const QWidget *control : all) {
        const QString name = control->objectName();
        // The search goes through all levels and also returns widgets that Qt creates inside
        // others. Those without an object name are passed over.
        if (name.isEmpty() || control->isHidden())
            continue;
        QWidget *parent = control->parentWidget();
        if (name.startsWith(u"picOptions"_s)) {
            // Each page in turn, where the page switch puts it.
            o.tabs()->setCurrentIndex(name.back().digitValue());
            QVERIFY2(o.find(u"tbsOptions"_s)->geometry().contains(control->geometry()),
                     qPrintable(name));
            continue;
        }
        // A child's geometry is given in the coordinates of its parent, so it is compared with the
        // parent's rect(), which starts at 0,0, and not with the parent's own geometry.
        QVERIFY2(parent->rect().contains(control->geometry()), qPrintable(name));

        QRect used = control->geometry();
        if (!qobject_cast<const QLineEdit *>(control)
            && !qobject_cast<const QGroupBox *>(control)) {
            const int width = captionWidth(control);
            QVERIFY2(width <= control->width(), qPrintable(name));
            QVERIFY2(captionHeight(control) <= control->height(), qPrintable(name));
            // Reduces the area to the caption, from the left edge. A pair of siblings is met twice
            // with the roles swapped: if A spans 0 to 199 with a 120 pixel caption and B starts at
            // 150, the pass for A finds nothing, but the pass for B does, as its left edge lies in
            // A.
            used.setWidth(width);
        }
        // The title has to leave more than 16 pixels of the frame's width free: a frame 200 wide
        // accepts a title of up to 183.
        if (const auto *frame = qobject_cast<const QGroupBox *>(control))
            QVERIFY2(frame->fontMetrics().horizontalAdvance(frame->title()) < frame->width() - 16,
                     qPrintable(name));
        const QList<QWidget *> siblings
            = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (const QWidget *other : siblings) {
            // The pages and tbsOptions are left out because they overlap on purpose: the pages lie
            // on top of one another's place inside tbsOptions, which is checked above.
            if (other != control && !other->isHidden() && !other->objectName().isEmpty()
                && !other->objectName().startsWith(u"picOptions"_s)
                && other->objectName() != u"tbsOptions"_s)
                QVERIFY2(!used.intersects(other->geometry()),
                         qPrintable(name + u" under "_s + other->objectName()));
        }
    }
    QTabBar *tabs = o.tabs();
    for (int i = 0; i < tabs->count(); ++i) {
        QVERIFY(tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)) < tabs->tabRect(i).width());
        // right() is the last pixel inside the tab, left + width - 1, so a value below the width
        // of tbsOptions means that the tab ends inside it.
        QVERIFY(tabs->tabRect(i).right() < o.find(u"tbsOptions"_s)->width());
    }
}

// Supplies main(), which creates the application and runs the slots of the class. The .moc file
// has to be included after it because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_MAIN(TestOptionsDialog)
#include "tst_frmOptions.moc"
