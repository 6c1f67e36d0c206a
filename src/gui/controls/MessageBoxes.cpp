// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/controls/MessageBoxes.h"

#include "listing/ProgramInfo.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSpacerItem>

namespace {

// The window manager writes the title between the title bar's icon and its
// buttons, and cuts it when the box is narrower: room for the title in a
// bold face, and for an icon and three buttons about as wide as the bar is
// high.
void makeRoomForTitle(QMessageBox &box)
{
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int bar = metrics.height() + 8;
    const int title = metrics.horizontalAdvance(box.windowTitle());
    // Qt's own decorations on Wayland centre the title over the whole bar
    // and cut it where the three buttons begin: the buttons' room is kept
    // on both sides.
    const int buttons = 3 * (bar + 4) + bar;
    const int wanted = QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"))
        ? title + 2 * buttons
        : title + 4 * bar + 4 * metrics.averageCharWidth();
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

void ModalMessageBoxes::tell(QWidget *parent, Icon icon, const QString &text)
{
    show(parent, {icon, false, text});
}

bool ModalMessageBoxes::ask(QWidget *parent, const QString &text)
{
    return show(parent, {Icon::Exclamation, true, text}) == Answer::Yes;
}

ModalMessageBoxes::Answer ModalMessageBoxes::show(QWidget *parent, const Box &box)
{
    m_boxes.append(box);
    if (!m_nextAnswers.isEmpty())
        return m_nextAnswers.takeFirst();

    QMessageBox message(box.icon == Icon::Information ? QMessageBox::Information
                                                      : QMessageBox::Warning,
                        ProgramInfo::buildName, box.text, QMessageBox::NoButton, parent);
    message.setTextFormat(Qt::PlainText);
    if (box.question) {
        message.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        message.setDefaultButton(QMessageBox::Yes);
    } else {
        message.setStandardButtons(QMessageBox::Ok);
        message.setDefaultButton(QMessageBox::Ok);
    }
    makeRoomForTitle(message);
    const int pressed = message.exec();
    if (!box.question)
        return Answer::Ok;
    return pressed == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

QWidget *showSelectableText(QWidget *parent, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Information, ProgramInfo::buildName, text,
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("statusDetails"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setWindowModality(Qt::NonModal);
    makeRoomForTitle(*box);
    box->show();
    return box;
}
