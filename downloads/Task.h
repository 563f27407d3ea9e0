#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTreeWidgetItem>
#include <QUrl>

class CustomProgressBar;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QTreeWidget;

// One download: a row of the downloads tab and the worker that fetches one
// media stream into a file. With a format and a quality the stream goes to a
// temporary file first and the converter writes the destination; progress
// then runs 0-50 for the download and 50-100 for the conversion.
class Task : public QObject, public QTreeWidgetItem
{
    Q_OBJECT
public:
    // The numbers are what the task list stores.
    enum State {
        StateComplete = 0,
        StateFailed = 1,
        StateRunning = 2,
        StateWaiting = 3,
        StateStopped = 4
    };

    Task(const QString &strArtist, const QString &strTitle, const QString &strDestination, const QUrl &url,
         int iState, QTreeWidget *pTab, const QString &sQuality = QString(), const QString &sFormat = QString(),
         const QDateTime &dateTime = QDateTime::currentDateTime());
    ~Task() override;

    QString title() const;
    QString artist() const { return QString(); }
    QString destination() const { return m_destination; }
    QUrl url() const { return m_url; }
    QString size() const { return m_size; }
    QString format() const { return m_format; }
    QString quality() const { return m_quality; }
    QDateTime date() const { return m_date; }
    int state() const { return m_state; }
    int progress() const { return m_progress; }
    bool isConverting() const { return m_convert; }
    // The file the user gets: the converter's output or the downloaded stream.
    QString finishedFile() const;

    // Downloads in flight across all tasks; conversions do not count.
    static int runningCount();
    static void resetRunningCount();

    // How often an empty answer is retried before the task fails.
    static const int maxEmptyRestarts = 3;

public slots:
    void terminate();
    void browse();
    void playDefaultPlayer();
    void run();

signals:
    // Every state change, whatever the new state.
    void finished();

private slots:
    void onProbeFinished();
    void onNetworkReplyDownloadProgress(qint64 nBytesReceived, qint64 nBytesTotal);
    void onNetworkReplyReadyRead();
    void onNetworkReplyFinished();
    void setProgress(int nProgress);
    void readOutputProcess();
    void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onProcessError(QProcess::ProcessError error);

private:
    void setState(int iState);
    void removeTempFile();
    void removeProgressBar();
    void showProgressBar();
    void takeSlot();
    void releaseSlot();
    bool writeAvailable();
    void dropFile(bool bRemoveFromDisk);
    void dropReply(QNetworkReply *&pReply);
    void stopProcess();
    void restartAfterEmptyAnswer();
    void startConversion();
    void failConversion(const QString &strReason);
    void notifyDone(const QString &strPath);
    void openFinishedFile(bool bInFolder);

    int m_state;
    QString m_size;
    qint64 m_totalSize;
    qint64 m_bytesWritten = 0;
    QUrl m_url;
    QString m_destination;
    QDateTime m_date;
    QString m_format;
    QString m_quality;
    QNetworkAccessManager *m_pNetworkManager;
    QNetworkReply *m_pProbe = nullptr;
    QNetworkReply *m_pReply = nullptr;
    QFile *m_pFile = nullptr;
    int m_progress;
    QTreeWidget *m_pTab;
    QPointer<CustomProgressBar> m_customBar;
    bool m_convert;
    QString m_tempPath;
    QString m_targetPath;
    QProcess *m_pProcess = nullptr;
    QTimer *m_pTimer;
    int m_duration = 0;
    int m_convertedTime = 0;
    bool m_holdsSlot = false;
    int m_emptyRestarts = 0;
};
