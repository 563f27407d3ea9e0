#pragma once

#include <QComboBox>

// The styled drop-down of the search tabs' start page (format and quality).
class CustomComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CustomComboBox(QWidget *parent = nullptr);
};
