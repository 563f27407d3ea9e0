#pragma once

#include <QCompleter>
#include <QString>

class QByteArray;
class QNetworkAccessManager;
class QNetworkReply;
class QStandardItemModel;

// Search suggestions from the music service's autocomplete: each edit of
// the text replaces the pending request, so the pop-up only ever shows the
// answer to the latest text.
class Completer : public QCompleter
{
    Q_OBJECT
public:
    explicit Completer(QObject *parent = nullptr);
    ~Completer() override;

public slots:
    void suggest(QString strTerm);
    void stopSuggest();

private slots:
    void onNetworkReplyFinished(QNetworkReply *pNetworkReply);

private:
    void parseContent(const QByteArray &body);

    QNetworkAccessManager *m_pNetworkManager;
    QNetworkReply *m_pReply;
    QStandardItemModel *m_pModel;
};
