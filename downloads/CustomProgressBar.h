#pragma once

#include <QPalette>
#include <QWidget>

class QLabel;

// The bar a running task shows in its state column: a rounded two-tone track
// with the percentage written at its right end.
class CustomProgressBar : public QWidget
{
    Q_OBJECT
public:
    explicit CustomProgressBar(const QPalette &palette, QWidget *parent = nullptr);
    ~CustomProgressBar() override;

    int value() const { return m_value; }
    void setValue(int nValue);
    // A short text shown before the percentage (a download retrying) until
    // the value changes.
    void setNote(const QString &note);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeLabel();

    QLabel *labelPercent;
    void showText();

    int m_value = 0;
    QString m_note;
    QPalette m_palette;
};
