#include "support/WindowSession.h"

#include "gui/infowindows/Form2.h"
#include "gui/options/TabStrip.h"
#include "gui/options/frmOptions.h"
#include "settings/Captions.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The 27 texts that follow the language, read off the three real windows.
QStringList shownTexts(Form1 &window)
{
    const auto *options = window.findChild<frmOptions *>();
    const auto *about = window.findChild<Form2 *>();
    const auto button = [options](const QString &name) {
        return options->findChild<QAbstractButton *>(name)->text();
    };
    const auto frame = [options](const QString &name) {
        return options->findChild<QGroupBox *>(name)->title();
    };
    const auto label = [options](const QString &name) {
        return options->findChild<QLabel *>(name)->text();
    };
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

QStringList expectedTexts(bool french)
{
    const Captions::MainWindowTexts m = Captions::mainWindow(french);
    const Captions::AboutTexts a = Captions::about(french);
    const Captions::OptionsTexts o = Captions::options(french);
    return {m.file,          m.hide,           m.quit,          m.about,  m.target,
            m.makeList,      a.title,          a.label,         o.tab1,   o.filesAndDirs,
            o.fileOption[0], o.fileOption[1],  o.fileOption[2], o.misc,   o.check1,
            o.check2,        o.chooseLanguage, o.htmlSupport,   o.check3, o.label1,
            o.mp3Server,     o.check4,         o.label2,        o.check5, o.label4,
            o.cancel,        o.apply};
}

} // namespace

// The interface language, switched by the user in the options dialog and
// seen on all three windows at once.
class TestLanguage final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void roundTripOverEveryText();
    void placeholderFollowsTheLanguage();
    void reopenedAboutShowsItsDesignTexts();
};

void TestLanguage::roundTripOverEveryText()
{
    WindowSession session;
    Form1 &window = session.start();
    window.findChild<QAction *>(u"mnuOptions"_s)->trigger();
    auto *options = window.findChild<frmOptions *>();
    QVERIFY(options && options->isVisible());
    QCOMPARE(shownTexts(window).size(), 27);
    QCOMPARE(shownTexts(window), expectedTexts(false));
    // The language buttons are on the second page.
    QTest::keyClick(options, Qt::Key_Tab, Qt::ControlModifier);

    QTest::mouseClick(options->findChild<QAbstractButton *>(u"Language_1"_s), Qt::LeftButton);
    QCOMPARE(shownTexts(window), expectedTexts(true));
    QCOMPARE(session.settings().read(u"Langue"_s, {}), u"1"_s);
    QCOMPARE(window.state().QUOlangue, qint16(1));

    QTest::mouseClick(options->findChild<QAbstractButton *>(u"Language_0"_s), Qt::LeftButton);
    QCOMPARE(shownTexts(window), expectedTexts(false));
    QCOMPARE(session.settings().read(u"Langue"_s, {}), u"0"_s);

    // The texts that never change stay as they are in either language.
    const auto *tabs = options->findChild<TabStrip *>(u"tbsOptions"_s);
    QCOMPARE(tabs->caption(2), u"Language"_s);
    QCOMPARE(tabs->caption(3), u"HTML"_s);
    QCOMPARE(window.findChild<QGroupBox *>(u"Frame1"_s)->title(), u"Source"_s);
    QCOMPARE(window.findChild<QAction *>(u"mnuTavo"_s)->text(), u"[Tavo]"_s);
}

void TestLanguage::placeholderFollowsTheLanguage()
{
    WindowSession session;
    Form1 &window = session.start();
    window.findChild<QAction *>(u"mnuOptions"_s)->trigger();
    auto *options = window.findChild<frmOptions *>();
    auto *text3 = options->findChild<QLineEdit *>(u"Text3"_s);
    // A first start in English has swapped the design's French placeholder.
    QCOMPARE(text3->text(), Captions::baseUrlPlaceholder(false));
    QTest::keyClick(options, Qt::Key_Tab, Qt::ControlModifier);
    QTest::mouseClick(options->findChild<QAbstractButton *>(u"Language_1"_s), Qt::LeftButton);
    QCOMPARE(text3->text(), Captions::baseUrlPlaceholder(true));

    text3->setText(u"http://your.ip/your.dir/"_s);
    QTest::mouseClick(options->findChild<QAbstractButton *>(u"Language_0"_s), Qt::LeftButton);
    QCOMPARE(text3->text(), u"http://your.ip/your.dir/"_s);
}

void TestLanguage::reopenedAboutShowsItsDesignTexts()
{
    WindowSession session;
    Form1 &window = session.start();
    window.findChild<QAction *>(u"mnuAbout"_s)->trigger();
    auto *about = window.findChild<Form2 *>();
    QVERIFY(about && about->isVisible());
    QCOMPARE(about->windowTitle(), Captions::about(false).title);

    about->close();
    QTRY_VERIFY(!window.findChild<Form2 *>());
    window.findChild<QAction *>(u"mnuAbout"_s)->trigger();
    about = window.findChild<Form2 *>();
    QVERIFY(about && about->isVisible());
    // Created afresh with its French design texts, until the options are applied again.
    QCOMPARE(about->windowTitle(), Captions::about(true).title);
    QCOMPARE(about->findChild<QLabel *>(u"Label2"_s)->text(), Captions::about(true).label);

    window.findChild<QAction *>(u"mnuOptions"_s)->trigger();
    QTest::mouseClick(window.findChild<frmOptions *>()->findChild<QPushButton *>(u"cmdOK"_s),
                      Qt::LeftButton);
    QCOMPARE(about->windowTitle(), Captions::about(false).title);
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
