#include "log/Log.h"
#include "tabs/Utils.h"
#include "velotune_config.h"

#include <QApplication>
#include <QMainWindow>
#include <QTime>

int main(int argc, char *argv[])
{
    Utils::seedRandom(uint(QTime::currentTime().msec()));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velotune"));
    QApplication::setOrganizationName(QStringLiteral("Brisklane Company"));
    QApplication::setOrganizationDomain(QStringLiteral(VELOTUNE_VENDOR_HOST));
    QApplication::setApplicationVersion(QStringLiteral(VELOTUNE_VERSION));
    LoggerEngine::instance()->addLogger(QStringLiteral("GUI"), QStringLiteral("main.dat"), true, true, true);

    QMainWindow window;
    window.show();
    return app.exec();
}
