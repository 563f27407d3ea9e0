#pragma once

#include <QSize>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QPushButton;
class QTimer;
class QVBoxLayout;

// The collapsible panel at the bottom of the main window that holds the
// downloads tab: an 18-pixel top line with its caption and a hide/open
// button, animated between 18 and 180 pixels.
class widgetDownloads : public QWidget
{
    Q_OBJECT
public:
    static const int collapsedHeight = 18;
    static const int expandedHeight = 180;
    static const int animationMs = 300;

    explicit widgetDownloads(QWidget *parent = nullptr);
    ~widgetDownloads() override;

    void addTabDownloads(QWidget *pTab);
    bool isExpanded() const { return m_view; }

public slots:
    void setView(bool bSetVisible);

signals:
    void resizing(QSize newSize);
    void changingView(bool bView);

private slots:
    void on_pushButtonHide_clicked();
    void updateList();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupUi();
    QPropertyAnimation *makeAnimation(const char *property, int from, int to);
    void setButtonImages(bool bExpanded);

    QWidget *verticalLayoutWidget;
    QVBoxLayout *verticalLayout;
    QWidget *widgetTopLine;
    QLabel *labelArea;
    QPushButton *pushButtonHide;
    QWidget *widgetBottom;

    bool m_view = true;
    bool m_requestedView = true;
    QTimer *m_pUpdateTimer;
    QPropertyAnimation *m_collapseMin;
    QPropertyAnimation *m_collapseMax;
    QPropertyAnimation *m_expandMin;
    QPropertyAnimation *m_expandMax;
};
