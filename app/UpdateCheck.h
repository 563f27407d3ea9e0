#pragma once

#include <QString>
#include <QtGlobal>

class QNetworkReply;
class QNetworkRequest;
class QUrl;

// The start-up questions to the vendor's update service. Each call waits in a
// local event loop for its reply, at most ReplyTimeoutMsec.
class UpdateCheck
{
public:
    static constexpr int ReplyTimeoutMsec = 10000;
    // The answer names one address; a larger one is cut off as it arrives.
    static constexpr qint64 MaxAnswerBytes = 64 * 1024;

    // http://<vendor host>/update/update.php?product=3&version=3.0
    static QUrl endpoint();

    // True with the updater's address when the service offers one on the
    // vendor's own host; false for "no update", a foreign address or an error.
    static bool isUpdateAvailable(QString &strUpdaterUrl);

    // True with the announced size (0 when none) when the HEAD request worked.
    static bool contentSize(const QString &strUrl, qint64 &nSize);

    // Same scheme, host and port as the update endpoint, no user info.
    static bool isVendorAddress(const QString &strUrl);

    // A request for the updater file; its size query and its download must
    // count the same bytes.
    static QNetworkRequest updaterRequest(const QString &strUrl);

    // Non-empty when the finished reply failed: a network error or a status
    // other than 2xx.
    static QString replyError(QNetworkReply *reply);

private:
    // Waits for the reply to finish; aborts it at the time limit. Returns the
    // error text, empty on success.
    static QString waitForReply(QNetworkReply *reply);
};
