#pragma once

#include "downloads/ConvertCommand.h"
#include "downloads/ResumePoint.h"

#include <QElapsedTimer>
#include <QList>
#include <QNetworkRequest>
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
//
// Where the server serves byte ranges (it says "Accept-Ranges: bytes" or
// answers a range with 206) and announces the length, the stream is asked
// for in pieces (pieceSize()), a broken transfer goes on from the last byte
// written, and a stopped or failed run keeps its partial file: resumePoint()
// says what the next run (perhaps of another job, after a restart) may take
// over with setResumePoint(). A dropped connection, a stall or a 5xx answer
// is retried up to maxTries times in a row with growing pauses; a try that
// brought new bytes starts the count again.
class DownloadJob : public QObject
{
    Q_OBJECT
public:
    enum End { Completed, Failed };
    Q_ENUM(End)

    DownloadJob(const QUrl &url, const QString &destination, QObject *parent = nullptr);
    // A job still running is stopped: its partial and temporary files go,
    // unless they can be resumed (see resumePoint()); discard() removes those.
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

    // Where the next start continues; ignored unless the file is one this
    // job would write (the destination, or a temporary file beside it when
    // converting) and holds at least the given bytes. Bytes past them are
    // cut off: a killed run may have written more than was recorded.
    void setResumePoint(const ResumePoint &point);
    // The partial file left (or being written) and what it holds; invalid
    // when there is nothing to resume.
    ResumePoint resumePoint() const;
    // Stops and removes the partial and temporary files, resumable or not.
    void discard();
    // True when path is a partial file a job for this destination writes.
    static bool isPartialFileOf(const QString &path, const QString &destination, bool converting);

    // The largest request for a stream that serves ranges; 0 or less: one
    // request for the whole stream.
    void setPieceSize(qint64 bytes) { m_pieceSize = bytes; }
    qint64 pieceSize() const { return m_pieceSize; }
    // What new jobs start with (the program's setting).
    static void setDefaultPieceSize(qint64 bytes);
    static qint64 defaultPieceSize();
    // Free space a download leaves on its disk; it fails ("Disk almost
    // full") rather than go below it.
    static void setFreeSpaceReserve(qint64 bytes);
    static qint64 freeSpaceReserve();

    // The address; after a redirect of the probe, its target. A new one
    // (a renewed address of the same stream) is ignored while active.
    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url);
    QString destination() const { return m_destination; }
    bool converts() const { return m_convert; }
    // Downloading or converting.
    bool isActive() const;
    // Why the last run failed; empty while running, after a success or a stop.
    QString reason() const { return m_reason; }
    // The last run failed because its address is no longer served: it
    // answered 403, 404 or 410, or its "expire" time had passed before the
    // start. A fresh address of the same page may still serve.
    bool linkExpired() const { return m_linkExpired; }
    // Whether the address carries an "expire" time (seconds since 1970) at
    // or before now.
    static bool isExpiredLink(const QUrl &url, qint64 nowSecs);

    // Downloads in flight across all jobs; conversions do not count.
    static int runningCount();
    static void resetRunningCount();

    // How often an empty answer is retried before the job fails.
    static const int maxEmptyRestarts = 3;
    // Tries in a row that bring no byte before a broken transfer fails.
    static constexpr int maxTries = 5;
    // The pause before the n-th try (n from 2): 1, 2, 4, 8 s.
    static int retryPauseMs(int attempt);

public slots:
    // Ignored while the job is active. Ends with ended(), perhaps before it
    // returns (a file that can not be opened).
    void start();
    // Stops at once; no ended() follows. What the run wrote is removed
    // unless it can be resumed.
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
    // run is left on disk but a partial file to resume; reason says why in
    // a sentence for the user.
    void ended(DownloadJob::End end, const QString &reason);
    // The transfer broke off (reason) and try `attempt` of maxTries follows
    // in `seconds`.
    void retrying(int attempt, int seconds, const QString &reason);
    // resumePoint() changed in a way worth recording: the run stopped or
    // failed with a partial file, or a checkpoint of a running transfer
    // reached the disk.
    void resumePointChanged();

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
    bool openFile(const QString &path, qint64 keepBytes = 0);
    QNetworkRequest request(const QUrl &url, int timeoutMs) const;
    void sendGet();
    bool checkAnswer();
    bool writeAvailable();
    void restartAfterEmptyAnswer();
    void startOver();
    void retryOrFail(const QString &reason);
    void sendRetry();
    void finishDownload();
    void checkpoint();
    bool resumable() const;
    bool keepOrRemovePartial();
    void emitProgress();
    void startConversion();
    void failConversion(const QString &strReason);
    void complete();
    void fail(const QString &reason);
    void failAnswer(const QNetworkReply *reply);
    void takeSlot();
    // Also releases the network manager; network() makes one when needed.
    void releaseSlot();
    void halt();
    QNetworkAccessManager *network();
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
    bool m_linkExpired = false;
    qint64 m_totalSize = -1;
    qint64 m_bytesWritten = 0;
    int m_emptyRestarts = 0;
    // The partial file of this job (written, or kept for the next run).
    QString m_partialPath;
    ResumePoint m_resume;
    qint64 m_pieceSize;
    bool m_rangesOk = false;
    bool m_wholeOnly = false; // the stream's validator moved during the run
    QByteArray m_etag;
    QByteArray m_lastModified;
    // The request in flight: what was asked and whether its answer fits.
    qint64 m_requestStart = 0;
    qint64 m_requestEnd = -1;
    qint64 m_probeTotal = -1;
    bool m_firstGet = true;
    bool m_resumedRequest = false; // continues a file an earlier run wrote
    bool m_answerChecked = false;
    qint64 m_tryStart = 0;
    int m_failedTries = 0;
    QTimer *m_pRetryTimer;
    QElapsedTimer m_checkpointClock;
    bool m_holdsSlot = false;
    QString m_writeFailure;       // why writeAvailable() failed
    qint64 m_spaceCheckedAt = -1; // bytes written when the free space was last seen
    QNetworkAccessManager *m_pNetworkManager = nullptr; // while transferring
    QNetworkReply *m_pProbe = nullptr;
    QNetworkReply *m_pReply = nullptr;
    QFile *m_pFile = nullptr;
    QProcess *m_pProcess = nullptr;
    QTimer *m_pTimer;
    int m_duration = 0;
    int m_convertedTime = 0;
    QString m_lastOutputLine; // of the converter's output so far
};
