/*
 * A frameless splash window of fixed size whose only content is one label showing the splash
 * picture, edge to edge.
 */
#include "widgets/WidgetSplashScreen.h"

#include "log/Log.h"

#include <QLabel>
#include <QVBoxLayout>

WidgetSplashScreen::WidgetSplashScreen(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    VT_SCOPE("WidgetSplashScreen::WidgetSplashScreen");
    setObjectName(QStringLiteral("WidgetSplashScreen"));
    // With a translucent background, the clear parts of the picture let the desktop show through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(875, 479);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("labelSplash"));
    label->setPixmap(QPixmap(QStringLiteral(":/Img/splash.png")));
    layout->addWidget(label);
}
