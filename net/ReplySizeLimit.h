#pragma once

#include <QtGlobal>

class QNetworkReply;

// Cuts a reply off (aborts it) once its announced length or the data
// received exceed maxBytes, for replies that are read whole when they
// finish. The read buffer is bounded to the limit plus room for one
// received piece, so the reply never holds much more than that.
//
// Received bytes are counted as well as the bytes waiting to be read: Qt
// reports download progress at most every 100 ms, and a chunked or
// close-delimited body may stop short of the read buffer's end.
void limitReplySize(QNetworkReply *reply, qint64 maxBytes);

// Whether limitReplySize() cut this reply off, as opposed to an abort for
// another reason.
bool replySizeExceeded(const QNetworkReply *reply);
