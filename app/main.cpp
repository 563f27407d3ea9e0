#include "app/Platform.h"
#include "app/SingleInstance.h"
#include "app/UpdateFlow.h"
#include "log/Log.h"
#include "log/LogFolder.h"
#include "mainwindow/WindowMain.h"
#include "tabs/Utils.h"
#include "velotune_config.h"
#include "widgets/WidgetSplashScreen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QNetworkProxyFactory>
#include <QSettings>
#include <QTime>

int main(int argc, char *argv[])
{
    Utils::seedRandom(uint(QTime::currentTime().msec()));

    SingleInstance guard;
    if (!guard.acquire()) {
        // Another copy runs: knock on its door, which brings its window to
        // the front, and leave without a window of our own.
        QCoreApplication app(argc, argv);
        SingleInstance::knock(3000);
        return 0;
    }

    Platform::beforeApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velotune"));
    QApplication::setOrganizationName(QStringLiteral("Brisklane Company"));
    QApplication::setOrganizationDomain(QStringLiteral(VELOTUNE_VENDOR_HOST));
    QApplication::setApplicationVersion(QStringLiteral(VELOTUNE_VERSION));
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    // The desktop entry's name: launchers and Wayland compositors match the
    // window to the entry (and its icon) by it.
    QGuiApplication::setDesktopFileName(QStringLiteral(VELOTUNE_APP_ID));

    LoggerEngine::instance()->addLogger(QStringLiteral("GUI"), LogFolder::filePath(QStringLiteral("main.dat")), true,
                                        true, true);

    QSettings settings(QApplication::organizationName(), QApplication::applicationName());

    WidgetSplashScreen splash;
    splash.show();
    QApplication::processEvents();
    Platform::afterFirstWindow();

    // A started updater replaces the program; the window is never built.
    if (UpdateFlow::run(&splash))
        return 0;

    WindowMain window;
    splash.hide();
    window.show();
    return app.exec();
}
