#pragma once

#include "widgets/WindowDragger.h"

#include <QDialog>
#include <QPoint>
#include <QString>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QLabel;
class QWidget;

// The small always-on-top window that downloads the updater into the
// temporary folder, chunk by chunk, with a progress bar.
class updaterDlg : public QDialog
{
    Q_OBJECT
public:
    explicit updaterDlg(QWidget *parent = nullptr);
    ~updaterDlg() override;

    // The temporary folder + "/<application name>_updater".
    static QString updaterFileName();

    void startDownload(const QString &strUrl, qint64 nExpectedSize);

    // Set when the download did not deliver a complete, runnable file.
    bool failed() const { return m_bFailed; }
    QString fileName() const { return m_fileName; }
    qint64 received() const { return m_nReceived; }
    int progress() const;

signals:
    void finished();

private slots:
    void onReadyRead();
    void onFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void fail(const QString &strReason);

    bool m_bFailed = false;
    qint64 m_nExpectedSize = 0;
    qint64 m_nReceived = 0;
    QString m_fileName;
    QNetworkAccessManager *m_pManager = nullptr;
    QNetworkReply *m_pReply = nullptr;
    QFile *m_pFile = nullptr;
    QWidget *m_titleRow = nullptr;
    QLabel *m_labelTitle = nullptr;
    QProgressBar *m_progressBar = nullptr;
    WindowDragger m_dragger;
};
