#pragma once

#include <QtGlobal>

class QNetworkReply;

// Cuts a reply off (aborts it) once its announced length or the data
// received exceed maxBytes, for replies that are read whole when they
// finish. The read buffer is bounded to just over the limit, so the reply
// never holds much more than that.
//
// Both checks are needed: Qt reports download progress at most every
// 100 ms, and a reply without a length that fills the read buffer sooner
// would otherwise sit waiting for room.
void limitReplySize(QNetworkReply *reply, qint64 maxBytes);

// Whether limitReplySize() cut this reply off, as opposed to an abort for
// another reason.
bool replySizeExceeded(const QNetworkReply *reply);
