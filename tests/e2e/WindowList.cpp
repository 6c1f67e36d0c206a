// SPDX-License-Identifier: GPL-3.0-or-later
// Makes one HTML list with the desktop program's own window, offscreen, as a
// user would: the options set in the options dialog, the folders chosen,
// the name typed, the list button clicked. For the published-page test,
// which serves the list and loads it in a browser.
//
// usage: window-list SOURCE DEST_FOLDER NAME BASE_URL TITLE
// Exit 0 when the window reported the list done, 1 with a message otherwise.

#include "support/WindowSession.h"

#include "gui/controls/MessageBoxes.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

int failed(const QString &why)
{
    std::fprintf(stderr, "window-list: %s\n", qPrintable(why));
    return 1;
}

void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void retype(QLineEdit *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    typeKeys(box, text);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return failed(u"usage: window-list SOURCE DEST_FOLDER NAME BASE_URL TITLE"_s);
    const QString source = args.at(1);
    const QString dest = args.at(2);
    const QString name = args.at(3);
    const QString base = args.at(4);
    const QString title = args.at(5);

    WindowSession session;
    Form1 &window = session.start();

    // File > Options: listing type 2, no date, not opened when done, HTML
    // with its title, download links under the base URL; OK.
    window.findChild<QAction *>(u"mnuOptions"_s)->trigger();
    auto *dialog = window.findChild<QWidget *>(u"frmOptions"_s);
    if (!dialog || !dialog->isVisible())
        return failed(u"the options dialog did not open"_s);
    const auto button = [dialog](const QString &objectName) {
        return dialog->findChild<QAbstractButton *>(objectName);
    };
    const auto box = [dialog](const QString &objectName) {
        return dialog->findChild<QLineEdit *>(objectName);
    };
    // A page's controls are reached as a user does: its tab first.
    auto *tabs = dialog->findChild<QWidget *>(u"tbsOptions"_s)->findChild<QTabBar *>();
    const auto showPageOf = [&](const QWidget *control) {
        for (int page = 0; page < 3; ++page) {
            const auto *pic = dialog->findChild<QWidget *>(u"picOptions_%1"_s.arg(page));
            if (pic && pic->isAncestorOf(control))
                tabs->setCurrentIndex(page);
        }
    };
    const auto setChecked = [&](const QString &objectName, bool on) {
        QAbstractButton *b = button(objectName);
        if (!b)
            return false;
        showPageOf(b);
        if (b->isChecked() != on)
            click(b);
        return b->isChecked() == on;
    };
    if (!setChecked(u"FileOption_2"_s, true))
        return failed(u"FileOption_2 could not be chosen"_s);
    const QList<QPair<QString, bool>> checks {{u"Check1"_s, false},
                                              {u"Check2"_s, false},
                                              {u"Check3"_s, true},
                                              {u"Check5"_s, true},
                                              {u"Check4"_s, false}};
    for (const auto &[objectName, on] : checks) {
        if (!setChecked(objectName, on))
            return failed(objectName + u" did not take its state"_s);
    }
    QLineEdit *titleBox = box(u"Text1"_s);
    QLineEdit *baseBox = box(u"Text3"_s);
    if (!titleBox || !baseBox)
        return failed(u"no title or base URL box"_s);
    showPageOf(titleBox);
    titleBox->setText(title);
    showPageOf(baseBox);
    baseBox->setText(base);
    click(button(u"cmdOK"_s));

    // The folders and the name, then the list button.
    session.chooseFolders(source, dest);
    auto *nameBox = session.control<QLineEdit>(u"Text4"_s);
    retype(nameBox, name);
    if (nameBox->text() != name)
        return failed(u"the name box holds "_s + nameBox->text());
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Yes);
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    session.boxes.setNextAnswer(ModalMessageBoxes::Answer::Ok);
    click(session.control<QPushButton>(u"Command1"_s));

    QStringList shown;
    for (const ModalMessageBoxes::Box &b : session.boxes.boxes())
        shown.append(b.text);
    if (shown.isEmpty() || shown.constLast() != u"Done !"_s)
        return failed(u"the run ended with: "_s + shown.join(u" / "_s));
    return 0;
}
