#include "tabs/WatchPageRequest.h"

#include "log/Log.h"
#include "net/ReplySizeLimit.h"
#include "net/ReplyTimeLimit.h"
#include "tabs/WatchPageParser.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
// A watch page that stalls this long ends as a bad address instead of
// leaving the start page waiting for ever.
const int transferTimeoutMs = 30000;
const int headersLimitMs = 10000;
const int totalLimitMs = 60000;
// A page is read whole before it is parsed; one far larger than any real
// page is cut off as it arrives instead of being held and decoded.
const qint64 maxPageBytes = 16 << 20;
} // namespace

WatchPageRequest::WatchPageRequest(QObject *parent)
    : QObject(parent), m_pNetworkManager(new QNetworkAccessManager(this)), m_pReply(nullptr)
{
    connect(m_pNetworkManager, &QNetworkAccessManager::finished, this, &WatchPageRequest::onNetworkReplyFinished);
}

WatchPageRequest::~WatchPageRequest()
{
    // Nobody listens any more; the manager, a child, takes its replies along.
    disconnect(m_pNetworkManager, nullptr, this, nullptr);
    if (m_pReply)
        m_pReply->abort();
}

void WatchPageRequest::getInfoFromUrl(const QString &strUrl)
{
    VT_SCOPE("WatchPageRequest::getInfoFromUrl");
    VT_LOG << "Pasre Url :" << strUrl;
    if (!WatchPageParser::isWatchPageAddress(strUrl)) {
        VT_LOG << "Url is not valid youtube url";
        emit failed();
        return;
    }
    VT_LOG << "Pasre Url OK: id = " << WatchPageParser::videoId(strUrl);

    // The superseded page is dropped quietly: reporting it as failed would
    // show "Bad url" while the new page is on its way.
    if (m_pReply) {
        QNetworkReply *pOld = m_pReply;
        m_pReply = nullptr;
        pOld->abort();
        pOld->deleteLater();
    }

    QNetworkRequest request = WatchPageParser::makeRequest(strUrl);
    request.setTransferTimeout(transferTimeoutMs);
    m_pReply = m_pNetworkManager->get(request);
    limitReplySize(m_pReply, maxPageBytes);
    // The transfer timeout counts idle time only; headers that never end or a
    // page sent a byte at a time are cut off here.
    limitReplyTime(m_pReply, headersLimitMs, totalLimitMs);
}

void WatchPageRequest::abort()
{
    if (m_pReply)
        m_pReply->abort();
}

void WatchPageRequest::onNetworkReplyFinished(QNetworkReply *pNetworkReply)
{
    VT_SCOPE("WatchPageRequest::onNetworkReplyFinished");
    pNetworkReply->deleteLater();
    if (pNetworkReply != m_pReply)
        return;
    m_pReply = nullptr;

    if (pNetworkReply->error() != QNetworkReply::NoError) {
        VT_LOG << "NetworkReply  FAIL !!!";
        emit failed();
        return;
    }

    const QString strPage = QString::fromUtf8(pNetworkReply->readAll());
    const QString strUrl = WatchPageParser::streamAddress(strPage);
    const QString strTitle = WatchPageParser::title(strPage);
    if (strTitle.isEmpty() || strUrl.isEmpty()) {
        VT_LOG << "Parse video info FAIL !!!";
        emit failed();
        return;
    }
    VT_LOG << "Parse video info OK: title" << strTitle << " Url: " << strUrl;
    emit videoFound(strTitle, strUrl);
}
