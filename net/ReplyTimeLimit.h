#pragma once

class QNetworkReply;

// Cuts a reply off (aborts it, which also ends its transfer) when its
// headers have not all arrived within headersMs, or when it has not finished
// within totalMs; 0 leaves that limit out. Idle limits alone cannot do this:
// a server that keeps sending header lines, or one byte a second, is never
// idle. Qt keeps every header line in memory and offers no limit of its own.
//
// The timers run in the reply's thread, so its event loop must run while
// the reply is pending.
void limitReplyTime(QNetworkReply *reply, int headersMs, int totalMs);

// Whether limitReplyTime() cut this reply off, as opposed to an abort for
// another reason.
bool replyTimeExceeded(const QNetworkReply *reply);
