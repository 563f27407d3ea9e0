/*
 * Runs the start-up update in order: ask for an update, query its size, download it in updaterDlg
 * inside a local event loop, then start the updater detached. Every failure ends in the same log
 * line and shows the splash again.
 */
#include "app/UpdateFlow.h"

#include "app/UpdateCheck.h"
#include "app/updaterDlg.h"
#include "log/Log.h"

#include <QEventLoop>
#include <QProcess>
#include <QScopedPointer>
#include <QWidget>

bool UpdateFlow::run(QWidget *splash)
{
    VT_SCOPE("UpdateFlow::run");
    QString strUrl;
    qint64 nSize = 0;
    if (!UpdateCheck::isUpdateAvailable(strUrl))
        return false;
    if (!UpdateCheck::contentSize(strUrl, nSize)) {
        VT_LOG << "Update not installed; starting normally";
        return false;
    }

    QScopedPointer<updaterDlg> dialog(new updaterDlg(nullptr));
    QEventLoop loop;
    QObject::connect(dialog.data(), &updaterDlg::finished, &loop, &QEventLoop::quit);
    if (splash)
        splash->hide();
    dialog->startDownload(strUrl, nSize);
    // Returns once the dialog emits finished, whether the download worked, failed or was
    // cancelled.
    loop.exec();

    if (!dialog->failed()) {
        const QString strFile = dialog->fileName();
        const QStringList arguments = {QStringLiteral("/silent"), QStringLiteral("/nocancel")};
        // The caller ends the program on true, so the updater must have started first.
        if (QProcess::startDetached(strFile, arguments)) {
            VT_LOG << "Updater started: " << strFile;
            return true;
        }
        // Ending here would end every start for as long as the update is
        // offered; the program runs on instead.
        VT_LOG << "Cannot start the updater: " << strFile;
    }
    VT_LOG << "Update not installed; starting normally";
    if (splash)
        splash->show();
    return false;
}
