#pragma once

#include <QWidget>

// The start-up picture, shown while the main window is being built.
class WidgetSplashScreen : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetSplashScreen(QWidget *parent = nullptr);
};
