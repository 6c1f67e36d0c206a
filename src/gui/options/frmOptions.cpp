// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/options/frmOptions.h"

#include "gui/controls/Centring.h"

#include "gui/options/CaptionButtons.h"
#include "gui/options/CaptionFit.h"
#include "gui/options/OptionsHost.h"
#include "gui/options/TabStrip.h"

#include "gui/controls/Twips.h"
#include "listing/MainFormState.h"
#include "listing/ProgramInfo.h"
#include "listing/format/Texts.h"
#include "settings/SettingsStore.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Where the page switch puts the selected page and the others, in twips.
constexpr int shownPageLeft = 210;
// Far past the left edge: a page 5685 twips wide moved here ends at -14315, wholly outside the
// dialog.
constexpr int hiddenPageLeft = -20000;

QString arrayName(QLatin1StringView name, int index)
{
    return name + u'_' + QString::number(index);
}

// The Tab key enters an option group at its chosen button, as the arrow keys
// move the choice within the group: only the chosen button is a tab stop.
void tabToChosen(QButtonGroup *group)
{
    // Works out every button's policy afresh from the group's present choice, so it does no harm
    // that one change of choice toggles two buttons and runs this twice.
    const auto update = [group] {
        // With nothing chosen yet every button stays a tab stop, or the Tab key could not enter
        // the group at all.
        const bool chosen = group->checkedButton() != nullptr;
        const QList<QAbstractButton *> buttons = group->buttons();
        for (QAbstractButton *button : buttons)
            button->setFocusPolicy(!chosen || button->isChecked() ? Qt::StrongFocus
                                                                  : Qt::ClickFocus);
    };
    // The group is the context object as well, so the connection ends with it and the captured
    // pointer is not used after that.
    QObject::connect(group, &QButtonGroup::buttonToggled, group, update);
    // No toggle has come yet, so the first policies are set by hand. The group must already hold
    // its buttons when this runs.
    update();
}

} // namespace

// The order of the steps matters. The controls must exist before they are placed, connected or
// filtered, and they are connected before load() so that setting a switch there also enables or
// shows what depends on it.
frmOptions::frmOptions(OptionsHost &host, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                  | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_host(host)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(u"frmOptions"_s);
    setWindowTitle(Texts::options(true).title);

    createControls();
    layOut();
    connectNotifications();

    // The dialog sees key presses before its controls (Ctrl+Tab).
    installEventFilter(this);
    // The search goes down through pages and frames to every control made so far. A control
    // created after this point would not pass its key presses through eventFilter().
    const QList<QWidget *> children = findChildren<QWidget *>();
    for (QWidget *child : children)
        child->installEventFilter(this);

    load();
}

frmOptions::~frmOptions() = default;

// Builds every control with its French text and in the state its handler would leave it in when
// its switch is off. Qt's default tab order follows creation, so the order here is also the order
// in which the Tab key visits the controls. Parents own their children; the button groups only tie
// the option buttons together.
void frmOptions::createControls()
{
    const auto frame = [](QWidget *parent, QLatin1StringView name, const QString &title) {
        auto *box = new QGroupBox(title, parent);
        box->setObjectName(name);
        return box;
    };
    const auto label = [](QWidget *parent, QLatin1StringView name, const QString &text) {
        auto *control = new QLabel(text, parent);
        control->setObjectName(name);
        return control;
    };
    const auto check = [](QWidget *parent, QLatin1StringView name, const QString &text) {
        auto *control = new CheckBox(text, parent);
        control->setObjectName(name);
        return control;
    };
    // Text boxes start disabled because their check boxes start unchecked: Check3 governs Text1,
    // Check4 Text2 and Check5 Text3.
    const auto textBox = [](QWidget *parent, QLatin1StringView name, const QString &text) {
        auto *control = new QLineEdit(text, parent);
        control->setObjectName(name);
        control->setEnabled(false);
        return control;
    };
    const auto button = [this](QLatin1StringView name, const QString &text) {
        auto *control = new QPushButton(text, this);
        control->setObjectName(name);
        // No default button: Enter presses nothing, not even the focused one.
        control->setAutoDefault(false);
        control->setDefault(false);
        return control;
    };
    const Texts::OptionsTexts fr = Texts::options(true);

    tbsOptions = new TabStrip(this);
    tbsOptions->setObjectName(u"tbsOptions"_s);
    // Tab n belongs to picOptions[n - 1]. switchPage() runs over as many pages as there are tabs,
    // so the two counts must stay equal.
    tbsOptions->addTab(fr.listingTab, fr.tabTips[0]);
    tbsOptions->addTab(fr.languageTab, fr.tabTips[1]);
    tbsOptions->addTab(fr.htmlTab, fr.tabTips[2]);
    tbsOptions->addTab(fr.extrasTab, fr.tabTips[3]);

    for (int i = 0; i < 4; ++i) {
        picOptions[i] = new QWidget(this);
        picOptions[i]->setObjectName(arrayName("picOptions"_L1, i));
    }

    fraSample1 = frame(picOptions[0], "fraSample1"_L1, fr.filesAndDirs);
    m_fileOptions = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        FileOption[i] = new OptionButton(fr.listingType[i], fraSample1);
        FileOption[i]->setObjectName(arrayName("FileOption"_L1, i));
        m_fileOptions->addButton(FileOption[i], i);
    }
    tabToChosen(m_fileOptions);
    Frame1 = frame(picOptions[0], "Frame1"_L1, fr.misc);
    Check1 = check(Frame1, "Check1"_L1, fr.showTime);
    // Nothing is connected yet, so this does not enable Apply; load() then sets the value from the
    // state.
    Check1->setChecked(true);
    Check2 = check(Frame1, "Check2"_L1, fr.openWhenDone);
    Check2->setChecked(true);

    Frame3 = frame(picOptions[1], "Frame3"_L1, fr.chooseLanguage);
    m_languages = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        Language[i] = new OptionButton(fr.languageName[i], Frame3);
        Language[i]->setObjectName(arrayName("Language"_L1, i));
        m_languages->addButton(Language[i], i);
    }
    tabToChosen(m_languages);

    Frame2 = frame(picOptions[2], "Frame2"_L1, fr.htmlSupport);
    Check3 = check(Frame2, "Check3"_L1, fr.htmlFile);
    Label1 = label(Frame2, "Label1"_L1, fr.pageTitle);
    Text1 = textBox(Frame2, "Text1"_L1, ProgramInfo::shortName);
    Frame4 = frame(picOptions[2], "Frame4"_L1, fr.mp3Server);
    // Matches Check3 being off. When the state has HTML off, load() changes nothing on Check3, no
    // toggle comes, and the frame must already be hidden.
    Frame4->hide();
    Check4 = check(Frame4, "Check4"_L1, fr.regularUpdate);
    Label2 = label(Frame4, "Label2"_L1, fr.every);
    Text2 = textBox(Frame4, "Text2"_L1, u"60"_s);
    // Three characters keep the largest whole number that can be typed at 999, well within the
    // qint16 that holds the period.
    Text2->setMaxLength(3);
    Label3 = label(Frame4, "Label3"_L1, fr.minutes);
    Check5 = check(Frame4, "Check5"_L1, fr.allowDownload);
    Label4 = label(Frame4, "Label4"_L1, fr.baseUrl);
    // ApplyLanguage() compares the box with the exact placeholder, so the French one put here is
    // swapped when English is selected.
    Text3 = textBox(Frame4, "Text3"_L1, Texts::baseUrlPlaceholder(true));

    extrasFrame = frame(picOptions[3], "extrasFrame"_L1, fr.extrasFrame);
    detailsCheck = check(extrasFrame, "detailsCheck"_L1, fr.details);
    playlistCheck = check(extrasFrame, "playlistCheck"_L1, fr.playlist);
    jsonIndexCheck = check(extrasFrame, "jsonIndexCheck"_L1, fr.jsonIndex);
    modernPageCheck = check(extrasFrame, "modernPageCheck"_L1, fr.modernPage);
    modernPageCheck->setEnabled(false); // until HTML is on

    // A label shows "&&" as one "&" only when it has a buddy.
    Label1->setBuddy(Text1);
    Label2->setBuddy(Text2);
    Label4->setBuddy(Text3);

    cmdOK = button("cmdOK"_L1, fr.ok);
    cmdCancel = button("cmdCancel"_L1, fr.cancel);
    cmdApply = button("cmdApply"_L1, fr.apply);
    cmdApply->setEnabled(false);
}

// Places everything from the inside out: controls in frames, frames in pages, then the tab strip,
// the buttons and the dialog itself. It runs once, before a language is selected, so captions that
// change with the language are measured in both; a later switch then needs no new layout.
void frmOptions::layOut()
{
    const auto px = [this](int twips) {
        return Twips::toPixels(twips, this);
    };
    const auto rect = [this](int left, int top, int width, int height) {
        return Twips::rect(left, top, width, height, this);
    };
    // Frames first: their controls decide how tall they must be.
    struct FrameLayout
    {
        // The place is the frame as designed, in pixels; any growth its captions need is added
        // afterwards to the height alone.
        QGroupBox *frame;
        QRect place;
        std::vector<CaptionFit::Item> items;
    };
    std::vector<FrameLayout> frames;
    const int frameWidth = 5535;
    const Texts::OptionsTexts fr = Texts::options(true);
    const Texts::OptionsTexts en = Texts::options(false);

    frames.push_back(
        {fraSample1,
         rect(0, 120, frameWidth, 1665),
         {{FileOption[0], rect(120, 360, 3255, 255), {fr.listingType[0], en.listingType[0]}, {}},
          {FileOption[1], rect(120, 720, 5295, 255), {fr.listingType[1], en.listingType[1]}, {}},
          {FileOption[2],
           rect(120, 1080, 5175, 495),
           {fr.listingType[2], en.listingType[2]},
           {}}}});
    frames.push_back(
        {Frame1,
         rect(0, 1920, frameWidth, 1215),
         {{Check1, rect(120, 360, 3615, 255), {fr.showTime, en.showTime}, {}},
          {Check2, rect(120, 840, 2655, 255), {fr.openWhenDone, en.openWhenDone}, {}}}});
    // The language names are measured in one text only, as ApplyLanguage() does not change them.
    // The same goes for Label3 below.
    frames.push_back({Frame3,
                      rect(0, 0, frameWidth, 1455),
                      {{Language[0], rect(120, 480, 975, 255), {Language[0]->text()}, {}},
                       {Language[1], rect(120, 840, 1095, 375), {Language[1]->text()}, {}}}});
    frames.push_back({Frame2,
                      rect(0, 0, frameWidth, 1335),
                      {{Check3, rect(120, 360, 5175, 255), {fr.htmlFile, en.htmlFile}, {}},
                       {Label1, rect(120, 840, 2775, 255), {fr.pageTitle, en.pageTitle}, {}},
                       {Text1, rect(2520, 840, 2775, 285), {}, {}}}});
    frames.push_back(
        {Frame4,
         rect(0, 1680, frameWidth, 1815),
         {{Check4, rect(120, 360, 2655, 255), {fr.regularUpdate, en.regularUpdate}, {}},
          {Label2, rect(2760, 360, 975, 255), {fr.every, en.every}, {}},
          {Text2, rect(3600, 360, 495, 285), {}, {}},
          {Label3, rect(4200, 360, 615, 255), {Label3->text()}, {}},
          {Check5, rect(120, 840, 2295, 255), {fr.allowDownload, en.allowDownload}, {}},
          {Label4, rect(120, 1320, 1575, 255), {fr.baseUrl, en.baseUrl}, {}},
          {Text3, rect(1200, 1320, 4095, 285), {}, {}}}});
    frames.push_back(
        {extrasFrame,
         rect(0, 0, frameWidth, 1815),
         {{detailsCheck, rect(120, 360, 5295, 255), {fr.details, en.details}, {}},
          {playlistCheck, rect(120, 720, 5295, 255), {fr.playlist, en.playlist}, {}},
          {jsonIndexCheck, rect(120, 1080, 5295, 255), {fr.jsonIndex, en.jsonIndex}, {}},
          {modernPageCheck, rect(120, 1440, 5295, 255), {fr.modernPage, en.modernPage}, {}}}});

    // The controls keep a margin of 120 twips to the frame's right edge, as on the left.
    const int innerRight = px(frameWidth - 120);
    // Indexed like the frames vector, in the order of the push_back calls above. The pageOf table
    // below follows that order too, so a frame added or moved must be changed in all three.
    QSize frameSize[6];
    for (std::size_t f = 0; f < frames.size(); ++f) {
        FrameLayout &frame = frames[f];
        // The room taken by the title depends on the style and font, which must be settled before
        // contentsRect() is asked for.
        frame.frame->ensurePolished();
        CaptionFit::measure(frame.items, innerRight);
        // Controls start under the frame's title, and what they need beyond the design comes back
        // as pixels. At 15 twips to the pixel, fraSample1 is 111 pixels high; a growth of 20 makes
        // it 131.
        const int growth = CaptionFit::place(frame.items, frame.frame->contentsRect().top());
        frameSize[f] = frame.place.size() + QSize(0, growth);
    }

    // Then the pages, holding the frames.
    const QRect pageRect[4] = {rect(240, 480, 5685, 3780), rect(240, 600, 5685, 3660),
                               rect(240, 600, 5685, 3660), rect(240, 600, 5685, 3660)};
    std::vector<CaptionFit::Item> pageItems[4];
    const int pageOf[6] = {0, 0, 1, 2, 2, 3};
    // unused
    for (std::size_t f = 0; f < frames.size(); ++f)
        pageItems[pageOf[f]].push_back({frames[f].frame, frames[f].place, {}, frameSize[f]});
    int lowestPage = 0;
    for (int i = 0; i < 4; ++i) {
        CaptionFit::measure(pageItems[i], pageRect[i].width());
        CaptionFit::place(pageItems[i], 0);
        // A page grows only when its frames no longer fit in it.
        int height = pageRect[i].height();
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: a frame at top 0
        // and 100 high has its bottom at 99 and needs a page of 100.
        for (const CaptionFit::Item &item : pageItems[i])
            height = std::max(height, item.control->geometry().bottom() + 1);
        picOptions[i]->setGeometry(
            QRect(pageRect[i].topLeft(), QSize(pageRect[i].width(), height)));
        lowestPage = std::max(lowestPage, picOptions[i]->geometry().bottom());
    }

    // Frames that grew past their page push the tab strip, the buttons and
    // the dialog's bottom edge down by as much.
    const QRect stripRect = rect(120, 120, 5895, 4245);
    // All four pages are designed to end at 4260 twips, so page 0 serves for the margin to the
    // strip's end at 4365: 105 twips, or 7 pixels at 15 twips each. The strip's bottom is then 290
    // and the pages' 283. A page grown to 303 gives 303 + 7 - 290 = 20 extra pixels; with no
    // growth the result is 0.
    const int stripMargin = stripRect.bottom() - pageRect[0].bottom();
    const int extra = std::max(0, lowestPage + stripMargin - stripRect.bottom());
    tbsOptions->setGeometry(stripRect.adjusted(0, 0, 0, extra));
    // The pages are siblings lying over the strip's page area. The strip must be below them, or it
    // would cover them and take their clicks.
    tbsOptions->lower();
    cmdOK->setGeometry(rect(2520, 4455, 1095, 375).translated(0, extra));
    cmdCancel->setGeometry(rect(3720, 4455, 1095, 375).translated(0, extra));
    cmdApply->setGeometry(rect(4920, 4455, 1095, 375).translated(0, extra));
    // The size is fixed because nothing here is laid out again after the constructor.
    setFixedSize(Twips::size(6120, 4920, this) + QSize(0, extra));
}

// The handlers listen to toggled and textChanged, which also come when code changes a control.
// load() relies on this to bring dependent controls into step, and has to disable Apply again
// afterwards.
void frmOptions::connectNotifications()
{
    connect(tbsOptions, &TabStrip::clicked, this, &frmOptions::switchPage);

    for (CheckBox *control :
         {Check1, Check2, detailsCheck, playlistCheck, jsonIndexCheck, modernPageCheck})
        connect(control, &QAbstractButton::toggled, this, &frmOptions::enableApply);
    // Choosing one button toggles another off. Only the button going on counts, so one choice is
    // one notification.
    for (OptionButton *control : FileOption) {
        connect(control, &QAbstractButton::toggled, this, [this](bool on) {
            if (on)
                enableApply();
        });
    }
    // Turning HTML off disables or hides these controls but leaves their values alone.
    // ApplyOptions() still reads them, so a ticked modernPageCheck is stored as on even while it
    // is disabled.
    connect(Check3, &QAbstractButton::toggled, this, [this](bool) {
        enableApply();
        const bool on = Check3->isChecked();
        Text1->setEnabled(on);
        Frame4->setVisible(on);
        modernPageCheck->setEnabled(on);
    });
    connect(Check4, &QAbstractButton::toggled, this, [this](bool) {
        enableApply();
        Text2->setEnabled(Check4->isChecked());
    });
    connect(Check5, &QAbstractButton::toggled, this, [this](bool) {
        enableApply();
        Text3->setEnabled(Check5->isChecked());
    });
    // The mark goes as soon as the text reads as a number, without waiting for Apply. The state
    // and the store take the new period only at the next ApplyOptions().
    connect(Text2, &QLineEdit::textChanged, this, [this] {
        enableApply();
        if (m_periodRefused && SettingsConversion::number(Text2->text()))
            markPeriodRefused(false);
    });
    connect(Text3, &QLineEdit::textChanged, this, &frmOptions::enableApply);
    // A language takes effect at once, and ApplyOptions() takes all the other controls with it,
    // not the language alone. The button going off is skipped so that this happens once per
    // choice.
    for (OptionButton *control : Language) {
        connect(control, &QAbstractButton::toggled, this, [this](bool on) {
            if (!on)
                return;
            ApplyOptions();
            enableApply();
        });
    }

    // Disabled before applying, not after: if ApplyLanguage() swaps the placeholder in Text3, that
    // change enables Apply again, and rightly so, as the new text came too late to be stored.
    connect(cmdApply, &QPushButton::clicked, this, [this] {
        cmdApply->setEnabled(false);
        ApplyOptions();
    });
    // A refused period does not keep the dialog open: the other settings are applied, the earlier
    // period stays in force and the dialog closes.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        cmdApply->setEnabled(false);
        ApplyOptions();
        close();
    });
    // Closing takes nothing back, so whatever Apply or a language choice has already written
    // stays.
    connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::close);
}

// Copies the state into the controls, with the language last. Selecting it runs ApplyOptions(),
// which writes every control to the state and the store; a control not yet filled by then would
// overwrite its setting with its starting value.
void frmOptions::load()
{
    const MainFormState &state = m_host.state();

    // Centred on the screen, once: a dialog the user moved stays put.
    Centring::centreOnScreen(this);
    switchPage(); // tab 1's page is the one seen first

    // When this turns Check3 on, its handler enables Text1 and modernPageCheck and shows Frame4.
    Check3->setChecked(state.HTMLsupply);
    Text1->setText(state.TitleHtml);
    Check1->setChecked(state.SHOWtime);
    Check2->setChecked(state.RUNnote);
    // A damaged store can hold an index without a button: take the first.
    FileOption[state.LISTINGtype >= 0 && state.LISTINGtype <= 2 ? state.LISTINGtype : 0]
        ->setChecked(true);
    // A base URL or period stored earlier shows with its switch off too, so
    // that switching it on again starts from what the user typed.
    const auto stored = [this](const SettingKey &key) {
        return m_host.store().contains(key);
    };
    Check5->setChecked(state.DownAllow);
    // With the switch off and nothing stored, the box keeps its placeholder, which can then follow
    // the language.
    if (state.DownAllow || stored(SettingKeys::BaseUrl))
        Text3->setText(state.BaseUrl);
    // As with the base URL, the box keeps its initial 60 when the switch is off and no period is
    // stored.
    Check4->setChecked(state.AutoUpdate);
    if (state.AutoUpdate || stored(SettingKeys::AutoUpdateTime))
        Text2->setText(QString::number(state.AutoUpdateTime));
    detailsCheck->setChecked(state.Details);
    playlistCheck->setChecked(state.Playlist);
    jsonIndexCheck->setChecked(state.JsonIndex);
    modernPageCheck->setChecked(state.ModernPage);
    // Neither language button is checked yet, so this always toggles one and runs ApplyOptions()
    // from within.
    selectLanguage(state.QUOlangue);
    // Filling the controls has enabled Apply, though the user has changed nothing.
    cmdApply->setEnabled(false);
    // The nested run stores the base URL before ApplyLanguage() may swap the placeholder. With
    // downloads on, the French placeholder loaded and English selected, that run stores the French
    // text and this one the English.
    ApplyOptions();
}

void frmOptions::selectLanguage(int index)
{
    Language[index == 1 ? 1 : 0]->setChecked(true);
}

// Reads the box and not the state, so a title typed but not yet applied counts as well.
QString frmOptions::titleText() const
{
    return Text1->text();
}

int frmOptions::selectedLanguage() const
{
    // The first selected button in index order, English when none is.
    return Language[0]->isChecked() || !Language[1]->isChecked() ? 0 : 1;
}

void frmOptions::ApplyOptions()
{
    MainFormState &state = m_host.state();

    // The first selected button in index order; the load always selects one.
    qint16 listing = 0;
    // Counting down lets the lowest checked index win: with 1 and 2 both checked, listing becomes
    // 2 and then 1. With none checked it stays 0.
    for (qint16 i = 2; i >= 0; --i) {
        if (FileOption[i]->isChecked())
            listing = i;
    }
    state.LISTINGtype = listing;
    write(SettingKeys::ListingType, QString::number(listing));

    state.SHOWtime = Check1->isChecked();
    write(SettingKeys::ShowTime, SettingsConversion::switchText(state.SHOWtime));
    state.RUNnote = Check2->isChecked();
    write(SettingKeys::RunNote, SettingsConversion::switchText(state.RUNnote));

    state.QUOlangue = qint16(selectedLanguage());
    write(SettingKeys::Langue, QString::number(state.QUOlangue));

    // The address is written only with the switch on. Turning it off leaves the last one in the
    // state and the store, where load() finds it again.
    if (Check5->isChecked()) {
        state.DownAllow = true;
        write(SettingKeys::DownAllow, SettingsConversion::switchText(true));
        state.BaseUrl = Text3->text();
        write(SettingKeys::BaseUrl, Text3->text());
    } else {
        state.DownAllow = false;
        write(SettingKeys::DownAllow, SettingsConversion::switchText(false));
    }

    applyPeriod();

    // The name is set on every run, the ones from load() included, and not only when the switch
    // has changed.
    if (Check3->isChecked()) {
        state.HTMLsupply = true;
        write(SettingKeys::HTML, SettingsConversion::switchText(true));
        m_host.setListName(u"mp3.htm"_s);
    } else {
        state.HTMLsupply = false;
        write(SettingKeys::HTML, SettingsConversion::switchText(false));
        m_host.setListName(u"mp3.txt"_s);
    }

    state.TitleHtml = Text1->text();
    write(SettingKeys::TitleHTML, Text1->text());

    state.Details = detailsCheck->isChecked();
    write(SettingKeys::Details, SettingsConversion::switchText(state.Details));
    state.Playlist = playlistCheck->isChecked();
    write(SettingKeys::Playlist, SettingsConversion::switchText(state.Playlist));
    state.JsonIndex = jsonIndexCheck->isChecked();
    write(SettingKeys::JsonIndex, SettingsConversion::switchText(state.JsonIndex));
    state.ModernPage = modernPageCheck->isChecked();
    write(SettingKeys::ModernPage, SettingsConversion::switchText(state.ModernPage));

    // Comes after the base URL has been written, so a placeholder swapped in here reaches the
    // state and the store only with the next run.
    ApplyLanguage();

    state.QUOlangue = qint16(selectedLanguage());
}

// A period that is no 16-bit number is refused: the one in force stays, in
// the state and in the store, and the box says so until it is corrected.
void frmOptions::applyPeriod()
{
    MainFormState &state = m_host.state();
    // The period itself is left as it was, and whatever the box holds is no longer judged.
    if (!Check4->isChecked()) {
        state.AutoUpdate = false;
        write(SettingKeys::AutoUpdate, SettingsConversion::switchText(false));
        markPeriodRefused(false);
        return;
    }
    // The switch goes on even if the period is then refused; the period already in the state
    // continues to apply.
    state.AutoUpdate = true;
    write(SettingKeys::AutoUpdate, SettingsConversion::switchText(true));
    const std::optional<qint16> minutes = SettingsConversion::number(Text2->text());
    if (!minutes) {
        markPeriodRefused(true);
        return;
    }
    markPeriodRefused(false);
    state.AutoUpdateTime = *minutes;
    // The state takes the number, the store the text as typed.
    write(SettingKeys::AutoUpdateTime, Text2->text());
}

void frmOptions::write(const SettingKey &key, const QString &value)
{
    m_host.store().write(key, value);
}

// The flag outlives the call: the Text2 handler uses it to know when to clear the mark, and
// ApplyLanguage() to know whether the tool tip needs translating.
void frmOptions::markPeriodRefused(bool refused)
{
    m_periodRefused = refused;
    Text2->setProperty("refused", refused);
    Text2->setToolTip(refused ? Texts::options(Language[1]->isChecked()).refusedPeriod : QString());
    Text2->setStyleSheet(refused ? u"QLineEdit { border: 1px solid #e00000; padding: 0 1px; }"_s
                                 : QString());
}

void frmOptions::ApplyLanguage()
{
    const bool french = Language[1]->isChecked();
    const Texts::OptionsTexts t = Texts::options(french);

    // Tabs 2 and 3, the tab tool tips, the window title, OK, Label3 and the language names are not
    // set here and keep the text they were created with. A caption added here must also be given
    // to layOut() in both languages, or it may not fit.
    tbsOptions->setCaption(1, t.listingTab);
    fraSample1->setTitle(t.filesAndDirs);
    for (int i = 0; i < 3; ++i)
        FileOption[i]->setText(t.listingType[i]);
    Frame1->setTitle(t.misc);
    Check1->setText(t.showTime);
    Check2->setText(t.openWhenDone);
    Frame3->setTitle(t.chooseLanguage);
    Frame2->setTitle(t.htmlSupport);
    Check3->setText(t.htmlFile);
    Label1->setText(t.pageTitle);
    Frame4->setTitle(t.mp3Server);
    Check4->setText(t.regularUpdate);
    Label2->setText(t.every);
    Check5->setText(t.allowDownload);
    Label4->setText(t.baseUrl);
    tbsOptions->setCaption(4, t.extrasTab);
    extrasFrame->setTitle(t.extrasFrame);
    detailsCheck->setText(t.details);
    playlistCheck->setText(t.playlist);
    jsonIndexCheck->setText(t.jsonIndex);
    modernPageCheck->setText(t.modernPage);
    cmdCancel->setText(t.cancel);
    cmdApply->setText(t.apply);
    // The tool tip was set in the language of the moment of refusal, so it is renewed while the
    // mark stands.
    if (m_periodRefused)
        Text2->setToolTip(t.refusedPeriod);

    // Only the other language's exact placeholder gives way; a typed address stays.
    if (Text3->text() == Texts::baseUrlPlaceholder(!french))
        Text3->setText(Texts::baseUrlPlaceholder(french));

    m_host.relabelWindows(french);
}

// Runs from load() and from each change of tab, and sets all pages each time, so it does not
// depend on which was shown before.
void frmOptions::switchPage()
{
    const int count = tbsOptions->count();
    // Tabs count from 1, pages from 0.
    const int selected = tbsOptions->selectedTab() - 1;
    for (int i = 0; i < count; ++i) {
        const bool shown = i == selected;
        // Only the left edge moves; the top stays where layOut() put it, which differs between
        // page 0 and the rest.
        picOptions[i]->move(Twips::toPixels(shown ? shownPageLeft : hiddenPageLeft, this),
                            picOptions[i]->y());
        picOptions[i]->setEnabled(shown);
        // Hidden as well: a screen reader would still read the pages out of
        // sight as showing.
        picOptions[i]->setVisible(shown);
    }
}

void frmOptions::selectNextTab()
{
    const int selected = tbsOptions->selectedTab();
    // The strip's clicked() runs switchPage() before this call returns, so the pages have already
    // changed when the focus is checked below. From tab 4 the selection wraps to 1.
    tbsOptions->selectTab(selected == tbsOptions->count() ? 1 : selected + 1);
    // The focus was on the page now gone: it goes to the first control of
    // the page shown, in tab order, which skips the hidden pages.
    const QWidget *focus = focusWidget();
    // Focus on something still in view, such as OK, stays where it is.
    if (!focus || !focus->isVisible() || !focus->isEnabled()) {
        // The page is only a starting point: focusNextChild() moves on from it to the first
        // control that accepts the Tab key.
        picOptions[tbsOptions->selectedTab() - 1]->setFocus(Qt::TabFocusReason);
        focusNextChild();
    }
}

void frmOptions::enableApply()
{
    cmdApply->setEnabled(true);
}

bool frmOptions::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Other modifier bits, such as the keypad's, are masked out. Ctrl must be held alone, so
        // Ctrl+Shift+Tab is not taken here.
        const Qt::KeyboardModifiers held = key->modifiers()
            & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (key->key() == Qt::Key_Tab && held == Qt::ControlModifier) {
            selectNextTab();
            // Consumed, or the key press could pass on to a parent that is filtered too and switch
            // the tab a second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
