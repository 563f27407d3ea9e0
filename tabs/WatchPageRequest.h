#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches the watch page of a pasted video address and reports its title
// and stream address. At most one page is requested at a time; a new
// request replaces the pending one without reporting it.
class WatchPageRequest : public QObject
{
    Q_OBJECT
public:
    explicit WatchPageRequest(QObject *parent = nullptr);
    ~WatchPageRequest() override;

    bool isPending() const { return m_pReply != nullptr; }

public slots:
    // Reports failed() at once when the address does not name the
    // service's web host.
    void getInfoFromUrl(const QString &strUrl);

    // The pending request ends as failed.
    void abort();

signals:
    void videoFound(QString sTitle, QString sUrl);
    void failed();

private slots:
    void onNetworkReplyFinished(QNetworkReply *pNetworkReply);

private:
    QNetworkAccessManager *m_pNetworkManager;
    QNetworkReply *m_pReply;
};
