#pragma once

#include "downloads/ConvertCommand.h"

#include <QNetworkRequest>
#include <QList>
#include <QObject>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QUrl>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The transfer of one download, free of widgets: a HEAD probe (one 302 is
// followed), a GET written to the file as it arrives, and, when a conversion
// quality is set, the converter run on a temporary file beside the
// destination. Progress then runs 0-50 for the download and 50-100 for the
// conversion. A Task shows a job in its row; the benchmark and the transfer
// tests run one alone.
//
// A job can be started again once it has ended. Its settings (conversion,
// and later anything else a request needs) are given before start(); every
// request it sends is made by request(), the file is opened by openFile().
class DownloadJob : public QObject
{
    Q_OBJECT
public:
    enum End { Completed, Failed };
    Q_ENUM(End)

    DownloadJob(const QUrl &url, const QString &destination, QObject *parent = nullptr);
    // A job still running is stopped: its partial and temporary files go.
    ~DownloadJob() override;

    // The stream goes to a temporary file and the converter writes the
    // destination: "audio" drops the video, anything else is a frame size.
    void setConversion(const QString &quality);
    // The title and artist the converter writes into the file, where its
    // container keeps them.
    void setTags(const ConvertCommand::Tags &tags) { m_tags = tags; }

    // Headers sent with every request of the job (probe and download), as
    // the resolver of a page address names them: some stream addresses are
    // served only to the client that asked for them.
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    void setRequestHeaders(const Headers &headers) { m_headers = headers; }
    Headers requestHeaders() const { return m_headers; }
    // The text values of a JSON object, such as yt-dlp's "http_headers";
    // nothing for anything else.
    static Headers headersFromJson(const QString &json);

    // The address; after a redirect of the probe, its target.
    QUrl url() const { return m_url; }
    QString destination() const { return m_destination; }
    bool converts() const { return m_convert; }
    // Downloading or converting.
    bool isActive() const;
    // Why the last run failed; empty while running, after a success or a stop.
    QString reason() const { return m_reason; }

    // Downloads in flight across all jobs; conversions do not count.
    static int runningCount();
    static void resetRunningCount();

    // How often an empty answer is retried before the job fails.
    static const int maxEmptyRestarts = 3;

public slots:
    // Ignored while the job is active. Ends with ended(), perhaps before it
    // returns (a file that can not be opened).
    void start();
    // Stops at once and removes what the run wrote; no ended() follows.
    void stop();

signals:
    // The file is open and the download place taken; again at each restart
    // after an empty answer.
    void started();
    void redirected(const QUrl &url);
    void progressChanged(int percent);
    void sizeChanged(const QString &text);
    // The download is done and the converter is about to start.
    void conversionStarted();
    // Completed: the destination holds the result. Failed: nothing of the
    // run is left on disk; reason says why in a sentence for the user.
    void ended(DownloadJob::End end, const QString &reason);

private slots:
    void onProbeFinished();
    void onNetworkReplyDownloadProgress(qint64 nBytesReceived, qint64 nBytesTotal);
    void onNetworkReplyReadyRead();
    void onNetworkReplyFinished();
    void readOutputProcess();
    void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onProcessError(QProcess::ProcessError error);

private:
    void begin();
    bool openFile(const QString &path);
    QNetworkRequest request(const QUrl &url, int timeoutMs) const;
    bool writeAvailable();
    void restartAfterEmptyAnswer();
    void startConversion();
    void failConversion(const QString &strReason);
    void complete();
    void fail(const QString &reason);
    void takeSlot();
    void releaseSlot();
    void dropFile(bool bRemoveFromDisk);
    void dropReply(QNetworkReply *&pReply);
    void stopProcess();
    void removeTempFile();

    QUrl m_url;
    QString m_destination;
    Headers m_headers;
    bool m_convert = false;
    QString m_quality;
    ConvertCommand::Tags m_tags;
    QString m_targetPath;
    QString m_tempPath;
    QString m_reason;
    qint64 m_totalSize = -1;
    qint64 m_bytesWritten = 0;
    int m_emptyRestarts = 0;
    bool m_holdsSlot = false;
    QNetworkAccessManager *m_pNetworkManager;
    QNetworkReply *m_pProbe = nullptr;
    QNetworkReply *m_pReply = nullptr;
    QFile *m_pFile = nullptr;
    QProcess *m_pProcess = nullptr;
    QTimer *m_pTimer;
    int m_duration = 0;
    int m_convertedTime = 0;
};
