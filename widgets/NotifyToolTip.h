#pragma once

#include <QFrame>
#include <QPixmap>
#include <QString>

class QLabel;
class QMouseEvent;
class QPropertyAnimation;
class QSystemTrayIcon;
class QTimer;
class QVBoxLayout;
class QWidget;

// The program's single pop-up notification, shown beside the tray icon for a
// few seconds, fading in and out. A finished-download pop-up can be clicked
// to show the new file in its folder.
class NotifyToolTip : public QFrame
{
    Q_OBJECT
public:
    enum TypeNotify {
        TypeDownloaded = 0,
        TypePlaying = 1
    };
    Q_ENUM(TypeNotify)

    static NotifyToolTip *instance();
    // The icon the pop-up is placed against; none leaves it where it was.
    static void setTrayIcon(QSystemTrayIcon *trayIcon);

    ~NotifyToolTip() override;

    // How long one pop-up stays, fade included.
    static constexpr int displayTime = 4000;

public slots:
    void showToolTip(NotifyToolTip::TypeNotify typeTooltip, QString strArtist, QString strTitle,
                     QString strSize, QString sPath);
    void showToolTip(NotifyToolTip::TypeNotify typeTooltip, QString strArtist, QString strTitle,
                     QString strSize);
    void browse();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    explicit NotifyToolTip(QWidget *parent = nullptr);
    void setupUi();
    static void setElidedText(QLabel *label, const QString &strText, int nWidth);
    void placeAtTrayIcon();

    QLabel *labelBg = nullptr;
    QLabel *labelLogo = nullptr;
    QLabel *labelIcon = nullptr;
    QWidget *verticalLayoutWidget = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *labelArtistName = nullptr;
    QLabel *labelTrackName = nullptr;
    QLabel *labelTrackSize = nullptr;

    QPropertyAnimation *m_pAnimation = nullptr;
    QTimer *m_pTimer = nullptr;
    QPixmap m_logo;
    QPixmap m_folder;
    // Null until a download pop-up names a file; a click shows it.
    QString m_path;
};
