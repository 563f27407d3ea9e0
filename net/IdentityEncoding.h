#pragma once

class QNetworkRequest;

// Asks for the body as the server keeps it ("Accept-Encoding: identity").
// Left to itself Qt asks for gzip or deflate and inflates the answer on its
// own: a few packed bytes then become gigabytes past every size limit, which
// counts what arrives, and a stored file gets bytes the announced length
// never counted. Qt inflates only what it asked for, so a server that packs
// the body anyway is read as it is sent.
void requestIdentityEncoding(QNetworkRequest &request);
