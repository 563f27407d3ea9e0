#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// Downloads the updater into a file and keeps it only when it is whole and
// signed by a trusted key: first the signature ("<address>.sig"), then the
// file, streamed to disk and cut off past its announced size or its time
// limit, then the check. Any failure, and a cancel, removes the file.
class UpdaterDownload : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        int headersMs; // for each reply's headers, and the whole signature
        int totalMs;   // for the whole file

        // The updater must arrive at MinBytesPerSecond at least, and gets
        // MinTotalMs however small it is.
        static Limits forSize(qint64 nSize);
    };

    static constexpr int HeadersMs = 15000;
    static constexpr int MinTotalMs = 60000;
    static constexpr qint64 MinBytesPerSecond = 20 * 1024;
    // Larger announcements are refused before anything is written.
    static constexpr qint64 MaxBytes = 256LL * 1024 * 1024;
    // An answer that pauses this long is given up even within its limit.
    static constexpr int StallMs = 30000;

    explicit UpdaterDownload(QObject *parent = nullptr);
    ~UpdaterDownload() override;

    // The address of "<path>.sig" beside the updater's address.
    static QUrl signatureUrl(const QString &strUrl);

    // Ends with finished(), always after this call has returned.
    void start(const QString &strUrl, qint64 nExpectedSize, const QString &strFileName, const Limits &limits,
               const QList<QByteArray> &keys);
    // Ends a running download as failed, at once; finished() follows.
    void cancel();

    bool isRunning() const { return m_bRunning; }
    bool failed() const { return m_bFailed; }
    bool cancelled() const { return m_bCancelled; }
    QString reason() const { return m_strReason; }
    qint64 received() const { return m_nReceived; }

signals:
    void progressChanged(qint64 nReceived, qint64 nExpected);
    void finished();

private:
    void fetchFile();
    void onSignatureFinished();
    void onReadyRead();
    void onFileFinished();
    void fail(const QString &strReason);
    void discard(const QString &strReason);
    void end();
    void dropReply();

    QNetworkAccessManager *m_pManager;
    QNetworkReply *m_pReply = nullptr;
    QFile m_file;
    QString m_strUrl;
    QByteArray m_signature;
    QList<QByteArray> m_keys;
    Limits m_limits{HeadersMs, MinTotalMs};
    qint64 m_nExpected = 0;
    qint64 m_nReceived = 0;
    bool m_bRunning = false;
    bool m_bFailed = false;
    bool m_bCancelled = false;
    QString m_strReason;
};
