#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QUrl>

// A minimal HTTP server on 127.0.0.1 for playback tests: "/<ms>.wav" answers
// an 8 kHz mono WAV of that length, "/files/<name>" a file given to
// addFile(), anything else 404. Runs in
// the thread that owns it, so the test's event loop must be spinning while
// the back-end fetches.
class ToneServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit ToneServer(QObject *parent = nullptr);

    QUrl toneUrl(int nMilliseconds) const;
    QUrl addFile(const QString &name, const QByteArray &content);
    QUrl missingUrl() const;
    // An address on which nothing listens: the connection is refused.
    static QUrl deadUrl();

    static QByteArray wav(int nMilliseconds);

private slots:
    void onNewConnection();

private:
    QByteArray answer(const QString &requestLine) const;

    QHash<QString, QByteArray> m_files;
};
