#pragma once

#include <QWidget>

class QLabel;

// The credits window: the maker's brand picture and contact address, the
// same in both languages. Centred on the screen when created, modeless,
// discarded when closed.
class Form3 final : public QWidget
{
    Q_OBJECT

public:
    explicit Form3(QWidget *parent = nullptr);

private:
    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
};
