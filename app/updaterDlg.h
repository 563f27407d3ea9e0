#pragma once

#include "app/UpdaterDownload.h"
#include "widgets/WindowDragger.h"

#include <QDialog>
#include <QPoint>
#include <QString>

class QProgressBar;
class QLabel;
class QPushButton;
class QWidget;

// The small always-on-top window that downloads the updater into the
// temporary folder, chunk by chunk, with a progress bar and a Cancel button
// (UpdaterDownload does the work: limits, signature, clean-up).
class updaterDlg : public QDialog
{
    Q_OBJECT
public:
    explicit updaterDlg(QWidget *parent = nullptr);
    ~updaterDlg() override;

    // The temporary folder + "/<application name>_updater".
    static QString updaterFileName();

    // Within the limits UpdaterDownload::Limits::forSize() gives, trusting
    // the built-in keys.
    void startDownload(const QString &strUrl, qint64 nExpectedSize);
    void startDownload(const QString &strUrl, qint64 nExpectedSize, const UpdaterDownload::Limits &limits);

    // Set when the download did not deliver a complete file with a valid
    // signature, or was cancelled.
    bool failed() const { return m_download.failed(); }
    bool cancelled() const { return m_download.cancelled(); }
    QString fileName() const { return m_fileName; }
    qint64 received() const { return m_download.received(); }
    int progress() const;
    QPushButton *cancelButton() const { return m_buttonCancel; }

signals:
    void finished();

private slots:
    void onProgress(qint64 nReceived, qint64 nExpected);
    void onFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();

    UpdaterDownload m_download;
    QString m_fileName;
    QWidget *m_titleRow = nullptr;
    QLabel *m_labelTitle = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_buttonCancel = nullptr;
    WindowDragger m_dragger;
};
