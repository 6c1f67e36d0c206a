#include "gui/controls/MessageBoxes.h"

#include "listing/ProgramInfo.h"

#include <QMessageBox>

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
    const int pressed = message.exec();
    if (!box.question)
        return Answer::Ok;
    return pressed == QMessageBox::Yes ? Answer::Yes : Answer::No;
}
