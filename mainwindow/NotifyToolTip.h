/*
 * Declares the notification frame as a singleton: the constructor is private, so instance() is the
 * only way to get one, and the tray icon is set through a static call.
 */
#pragma once

#include <QFrame>
#include <QString>

class QSystemTrayIcon;

// The program's single pop-up notification, shown beside the tray icon.
class NotifyToolTip : public QFrame
{
    Q_OBJECT
public:
    enum TypeNotify {
        TypeDownloaded = 0,
        TypePlaying = 1
    };
    // Q_ENUM registers the kinds with the meta-object system, so their names are known to it.
    Q_ENUM(TypeNotify)

    static NotifyToolTip *instance();
    static void setTrayIcon(QSystemTrayIcon *trayIcon);

public slots:
    void showToolTip(NotifyToolTip::TypeNotify typeTooltip, QString strArtist, QString strTitle,
                     QString strSize, QString sPath);
    void showToolTip(NotifyToolTip::TypeNotify typeTooltip, QString strArtist, QString strTitle,
                     QString strSize);
    void browse();

private:
    explicit NotifyToolTip(QWidget *parent = nullptr);

    QString m_path;
};
