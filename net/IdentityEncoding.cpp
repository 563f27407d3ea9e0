/*
 * Sets Accept-Encoding to identity, replacing any value already on the request.
 */
#include "net/IdentityEncoding.h"

#include <QNetworkRequest>

void requestIdentityEncoding(QNetworkRequest &request)
{
    request.setRawHeader("Accept-Encoding", "identity");
}
