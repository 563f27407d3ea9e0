/*
 * Keeps one notification frame, made on first request, and a tray icon pointer, both in file-level
 * statics shared by every caller. showToolTip records the given path, and the four-argument form
 * passes an empty path.
 */
#include "mainwindow/NotifyToolTip.h"

#include "log/Log.h"

namespace {
NotifyToolTip *s_instance = nullptr;
QSystemTrayIcon *s_trayIcon = nullptr;
}

NotifyToolTip::NotifyToolTip(QWidget *parent)
    : QFrame(parent)
{
}

NotifyToolTip *NotifyToolTip::instance()
{
    // The frame is made on the first call with no parent, so it is not tied to any window's
    // lifetime and every caller gets this same object.
    if (!s_instance)
        s_instance = new NotifyToolTip();
    return s_instance;
}

void NotifyToolTip::setTrayIcon(QSystemTrayIcon *trayIcon)
{
    s_trayIcon = trayIcon;
}

void NotifyToolTip::showToolTip(NotifyToolTip::TypeNotify typeTooltip, QString strArtist, QString strTitle,
                                QString strSize, QString sPath)
{
    VT_SCOPE("NotifyToolTip::showToolTip");
    Q_UNUSED(typeTooltip)
    Q_UNUSED(strArtist)
    Q_UNUSED(strTitle)
    Q_UNUSED(strSize)
    m_path = sPath;
}

void NotifyToolTip::showToolTip(NotifyToolTip::TypeNotify typeTooltip, QString strArtist, QString strTitle,
                                QString strSize)
{
    showToolTip(typeTooltip, strArtist, strTitle, strSize, QString());
}

void NotifyToolTip::browse()
{
}
