#pragma once

#include <QImage>
#include <QWidget>

// The start-up picture, shown while the main window is being built.
class WidgetSplashScreen : public QWidget
{
    Q_OBJECT
public:
    // picture: the splash picture if already decoded (see loadPicture()),
    // else it is decoded here.
    explicit WidgetSplashScreen(const QImage &picture = QImage(), QWidget *parent = nullptr);

    // Decodes the splash picture. Needs no application object and may run on
    // any thread, so the program decodes it while it connects to the display.
    static QImage loadPicture();
};
