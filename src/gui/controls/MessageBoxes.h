// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVector>

class QWidget;

// The program's message boxes: modal, titled with the build name, OK alone
// or Yes and No with Yes the default, an exclamation or information icon.
class MessageBoxes
{
public:
    enum class Icon { Exclamation, Information };

    virtual ~MessageBoxes() = default;

    // OK alone.
    virtual void tell(QWidget *parent, Icon icon, const QString &text) = 0;
    // Yes and No, Yes the default, exclamation; true for Yes.
    virtual bool ask(QWidget *parent, const QString &text) = 0;
};

// The boxes as real QMessageBox dialogs. For tests, answers set in advance
// are given to the next boxes instead of showing them; every box is noted.
class ModalMessageBoxes final : public MessageBoxes
{
public:
    enum class Answer { Ok, Yes, No };

    struct Box
    {
        Icon icon = Icon::Exclamation;
        bool question = false;
        QString text;
    };

    void tell(QWidget *parent, Icon icon, const QString &text) override;
    bool ask(QWidget *parent, const QString &text) override;

    // The next box is answered so without being shown.
    void setNextAnswer(Answer answer) { m_nextAnswers.append(answer); }
    int pendingAnswers() const { return int(m_nextAnswers.size()); }
    const QVector<Box> &boxes() const { return m_boxes; }
    void clearBoxes() { m_boxes.clear(); }

private:
    Answer show(QWidget *parent, const Box &box);

    QVector<Answer> m_nextAnswers;
    QVector<Box> m_boxes;
};

// A box, not modal, with a text the user may select and copy, such as the
// status bar's whole text; it goes when closed. Named "statusDetails".
QWidget *showSelectableText(QWidget *parent, const QString &text);
