// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/controls/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

// Opens the real modal boxes and checks their title, text, icon, buttons and the answer they
// return. A modal box holds up its caller until it is closed, so each test first queues
// answerWhenOpen(), which runs inside the box's own event loop, fills a Seen and presses a button.
// The checks follow once tell() or ask() has returned. The last test opens no box: it queues
// answers beforehand and reads back the record of what was asked.
Q_DECLARE_METATYPE(MessageBoxes::Icon)

namespace {

// What a shown box looked like, read while it is open.
struct Seen
{
    QString title;
    QString text;
    // Starts as an icon no test expects, so a box that was never read fails the comparison.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
    bool modal = false;
    int width = 0;
    int titleWidth = 0; // the title in a bold face
};

// Reads the modal box once it is open, then presses the button with that text.
void answerWhenOpen(Seen &seen, const QString &press)
{
    // The record is held by reference and has to outlive the timer, which it does because the
    // caller stays blocked in tell() or ask(). The button text is copied, as the caller passes a
    // temporary.
    QTimer::singleShot(0, qApp, [&seen, press] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            // No modal box is open yet, so the attempt is queued again for the next turn of the
            // event loop.
            answerWhenOpen(seen, press);
            return;
        }
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.modal = box->isModal();
        seen.width = box->width();
        QFont bold = box->font();
        bold.setBold(true);
        seen.titleWidth = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
        // The button is only remembered in the loop and pressed after it, so that all buttons are
        // recorded before the box closes.
        QAbstractButton *toPress = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            // The ampersand marks the shortcut letter, so a button written &Yes is compared as
            // Yes.
            seen.buttons.append(button->text().remove(u'&'));
            if (button->text().remove(u'&') == press)
                toPress = button;
        }
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text().remove(u'&');
        // If no button has the wanted text the box is rejected instead. Left open, it would block
        // the test for good.
        if (toPress)
            toPress->click();
        else
            box->reject();
    });
}

} // namespace

// The real boxes: title, buttons, default and icon for each kind, and the
// hook that answers a box without showing it.
class TestMessageBoxes final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tellShowsOkBox_data();
    void tellShowsOkBox();
    void askShowsYesNoWithYesDefault_data();
    void askShowsYesNoWithYesDefault();
    void nextAnswerSkipsTheBox();
};

void TestMessageBoxes::tellShowsOkBox_data()
{
    QTest::addColumn<MessageBoxes::Icon>("icon");
    // An int column holds Qt's icon number, as Exclamation has a different name on Qt's side,
    // Warning.
    QTest::addColumn<int>("shownIcon");
    QTest::addRow("exclamation") << MessageBoxes::Icon::Exclamation << int(QMessageBox::Warning);
    QTest::addRow("information") << MessageBoxes::Icon::Information
                                 << int(QMessageBox::Information);
}

void TestMessageBoxes::tellShowsOkBox()
{
    QFETCH(MessageBoxes::Icon, icon);
    QFETCH(int, shownIcon);
    ModalMessageBoxes boxes;
    Seen seen;
    // Must come before tell(), which does not return until the box has been answered.
    answerWhenOpen(seen, u"OK"_s);
    boxes.tell(nullptr, icon, u"Done !"_s);
    QCOMPARE(seen.title, u"Quillorn Build v1.50.1012"_s);
    QCOMPARE(seen.text, u"Done !"_s);
    QCOMPARE(int(seen.icon), shownIcon);
    QCOMPARE(seen.buttons, QStringList {u"OK"_s});
    QCOMPARE(seen.defaultButton, u"OK"_s);
    QVERIFY(seen.modal);
    // Wide enough for a window manager to write the whole title.
    QVERIFY2(seen.width > seen.titleWidth + 100,
             qPrintable(u"%1 for a title of %2"_s.arg(seen.width).arg(seen.titleWidth)));
}

void TestMessageBoxes::askShowsYesNoWithYesDefault_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("answer");
    QTest::addRow("yes") << u"Yes"_s << true;
    QTest::addRow("no") << u"No"_s << false;
}

void TestMessageBoxes::askShowsYesNoWithYesDefault()
{
    QFETCH(QString, press);
    QFETCH(bool, answer);
    ModalMessageBoxes boxes;
    Seen seen;
    answerWhenOpen(seen, press);
    // The text holds a carriage return and line feed, and the box must keep both unchanged.
    const QString question = u"/music/mp3.txt\r\nThis file exists, overwrite ?"_s;
    QCOMPARE(boxes.ask(nullptr, question), answer);
    QCOMPARE(seen.title, u"Quillorn Build v1.50.1012"_s);
    QCOMPARE(seen.text, question);
    QCOMPARE(seen.icon, QMessageBox::Warning);
    // Only the number and the names of the buttons are checked, because Qt orders them to suit the
    // platform's style.
    QCOMPARE(seen.buttons.size(), 2);
    QVERIFY(seen.buttons.contains(u"Yes"_s));
    QVERIFY(seen.buttons.contains(u"No"_s));
    QCOMPARE(seen.defaultButton, u"Yes"_s);
    QVERIFY(seen.width > seen.titleWidth + 100);
}

void TestMessageBoxes::nextAnswerSkipsTheBox()
{
    ModalMessageBoxes boxes;
    // Answers are used in the order they were set: ask() takes No and returns false, then tell()
    // takes Ok.
    boxes.setNextAnswer(ModalMessageBoxes::Answer::No);
    boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    QVERIFY(!boxes.ask(nullptr, u"overwrite ?"_s));
    boxes.tell(nullptr, MessageBoxes::Icon::Information, u"Done !"_s);
    QCOMPARE(boxes.pendingAnswers(), 0);
    // Boxes answered this way are still recorded, in order of the calls, so a test can check what
    // would have been shown.
    QCOMPARE(boxes.boxes().size(), 2);
    QVERIFY(boxes.boxes().at(0).question);
    QCOMPARE(boxes.boxes().at(1).text, u"Done !"_s);
    QCOMPARE(boxes.boxes().at(1).icon, MessageBoxes::Icon::Information);
}

QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
