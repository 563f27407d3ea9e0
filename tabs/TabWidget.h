#pragma once

#include <QTabWidget>

// The main window's tab container. It reports a middle click on its tab bar
// with the index of the tab under the cursor (-1 on the empty part).
class TabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit TabWidget(QWidget *parent = nullptr);

signals:
    void tabMiddleClick(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
