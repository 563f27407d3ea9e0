/*
 * Passes desktop actions (show a file in its folder, open a file or an address) to the system, and
 * sets one environment variable for the start-up only. beforeApplication and afterFirstWindow
 * share s_glIntegrationSet, so they must run in that order, each once.
 */
#include "app/Platform.h"

#include "log/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#ifdef Q_OS_WIN
#include <QProcess>
#endif

namespace Platform {

void showInFolder(const QString &filePath)
{
    VT_SCOPE("Platform::showInFolder");
    const QFileInfo info(filePath);
#ifdef Q_OS_WIN
    QProcess::startDetached(QStringLiteral("explorer.exe"),
                            {QStringLiteral("/select,"), QDir::toNativeSeparators(info.absoluteFilePath())});
#else
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    // Blocks for up to 3000 ms. An error reply, a timeout or a missing file manager all fail the
    // type check below and fall back to opening the folder itself.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    VT_LOG << "File manager not reachable, opening the folder:" << info.absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
#endif
}

bool openFile(const QString &filePath)
{
    VT_SCOPE("Platform::openFile");
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()));
}

bool openUrl(const QUrl &url)
{
    VT_SCOPE("Platform::openUrl");
    return QDesktopServices::openUrl(url);
}

namespace {
const char kGlIntegration[] = "QT_XCB_GL_INTEGRATION";
bool s_glIntegrationSet = false;
} // namespace

void beforeApplication()
{
#ifndef Q_OS_WIN
    // A value the user set is left alone, and s_glIntegrationSet records whether this call put one
    // in.
    if (!qEnvironmentVariableIsSet(kGlIntegration))
        s_glIntegrationSet = qputenv(kGlIntegration, "none");
#endif
}

void afterFirstWindow()
{
    // Only a value set here is removed.
    if (s_glIntegrationSet)
        qunsetenv(kGlIntegration);
    s_glIntegrationSet = false;
}

} // namespace Platform
