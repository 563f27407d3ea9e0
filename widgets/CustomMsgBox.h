#pragma once

#include "widgets/WindowDragger.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QWidget;

// The program's own message box: frameless, translucent, with a title row
// that the user drags. One box per message; created, run and destroyed.
class CustomMsgBox : public QDialog
{
    Q_OBJECT
public:
    enum Type {
        About = 0,
        Warning = 1,
        Successful = 2,
        Error = 3
    };

    // Any type value outside the enum shows the About contents.
    explicit CustomMsgBox(int nType, QWidget *parent = nullptr);
    ~CustomMsgBox() override;

    // Shows strText as the message and fixes the box's width to the icon,
    // the widest line of the text and a margin.
    void setText(const QString &strText);
    QString text() const;
    int type() const { return m_type; }

    // True while any message box exists.
    static bool exists();

    // Shows a box of the given type modally and destroys it afterwards; does
    // nothing while another message box exists (a second About box would
    // stack on the first).
    static void showMessage(int nType, QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_somePushButton_clicked();

private:
    void setupUi();
    void fillFromType();

    QWidget *m_titleRow = nullptr;
    QLabel *m_titleIconLabel = nullptr;
    QLabel *m_titleTextLabel = nullptr;
    QPushButton *m_closeButton = nullptr;
    QLabel *m_labelIcon = nullptr;
    QLabel *m_msgTextLabel = nullptr;
    QPushButton *m_somePushButton = nullptr;

    int m_type = About;
    WindowDragger m_dragger;

    // A count rather than a flag: with two boxes open, closing one must not
    // make the other look gone.
    static int s_liveBoxes;
};
