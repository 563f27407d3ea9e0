/*
 * Builds the two kinds of request. fetch tolerantly parses a text address and adds the shared user
 * agent, a charset header and identity encoding. check keeps the address as given, turns off
 * automatic redirects and sets the Host, Accept, language and compression headers explicitly.
 */
#include "plugins/kestrel/ServiceRequests.h"

#include "net/IdentityEncoding.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace {
const QByteArray userAgent = QByteArrayLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:17.0) Gecko/20100101 Firefox/17.0");
} // namespace

QNetworkRequest ServiceRequests::fetch(const QString &url)
{
    // TolerantMode corrects common mistakes in the text, such as unescaped spaces, instead of
    // rejecting the address.
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setRawHeader("User-Agent", userAgent);
    request.setRawHeader("charset", "utf-8");
    requestIdentityEncoding(request);
    return request;
}

QNetworkRequest ServiceRequests::check(const QUrl &address)
{
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The Host header names the port too when the address has one, as the
    // server behind a non-default port expects.
    QByteArray host = address.host(QUrl::FullyEncoded).toLatin1();
    // port() is -1 when the address names none. Example: host h with port 8080 gives "h:8080",
    // while with no port it gives just "h".
    if (address.port() != -1)
        host += ':' + QByteArray::number(address.port());
    request.setRawHeader("Host", host);
    request.setRawHeader("User-Agent", userAgent);
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    request.setRawHeader("Accept-Language", "ru-RU,ru;q=0.8,en-US;q=0.5,en;q=0.3");
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    return request;
}
