/*
 * Fetches search suggestions over HTTP and shows them in the completer's pop-up. suggest cancels
 * any pending request and clears the model through stopSuggest, then issues a new GET. The shared
 * manager's finished signal reaches onNetworkReplyFinished, which accepts only the reply still
 * held in m_pReply. That reply's body fills the model through parseContent before the pop-up
 * opens.
 */
#include "tabs/Completer.h"

#include "log/Log.h"
#include "net/IdentityEncoding.h"
#include "net/ReplySizeLimit.h"
#include "net/ReplyTimeLimit.h"
#include "tabs/StyledItemDelegate.h"
#include "tabs/SuggestionParser.h"
#include "velotune_config.h"

#include <QAbstractItemView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardItemModel>
#include <QUrl>

Completer::Completer(QObject *parent)
    : QCompleter(parent),
      m_pNetworkManager(new QNetworkAccessManager(this)),
      m_pReply(nullptr),
      m_pModel(new QStandardItemModel(this))
{
    setCaseSensitivity(Qt::CaseInsensitive);
    setCompletionMode(QCompleter::PopupCompletion);
    setModel(m_pModel);
    popup()->setItemDelegate(new StyledItemDelegate(popup()));
    connect(m_pNetworkManager, &QNetworkAccessManager::finished, this, &Completer::onNetworkReplyFinished);
}

Completer::~Completer()
{
    // Disconnecting first keeps the finished signal that abort emits from reaching a
    // half-destroyed completer.
    disconnect(m_pNetworkManager, nullptr, this, nullptr);
    if (m_pReply)
        m_pReply->abort();
}

void Completer::suggest(QString strTerm)
{
    VT_SCOPE("Completer::suggest");
    stopSuggest();

    // The term is percent-encoded: an "&" or "#" typed by the user must not
    // end the query.
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral(VELOTUNE_SUGGEST_HOST));
    url.setPath(QStringLiteral("/search/autocomplete"));
    url.setQuery(QStringLiteral("force=1&q=") + QString::fromLatin1(QUrl::toPercentEncoding(strTerm)),
                 QUrl::StrictMode);
    QNetworkRequest request(url);
    requestIdentityEncoding(request);
    m_pReply = m_pNetworkManager->get(request);
    // A list of a few suggestions; anything this large is not one.
    limitReplySize(m_pReply, 1 << 20);
    // Suggestions are worth little once the user has typed on.
    limitReplyTime(m_pReply, 5000, 15000);
}

void Completer::stopSuggest()
{
    VT_SCOPE("Completer::stopSuggest");
    if (m_pReply) {
        QNetworkReply *pReply = m_pReply;
        // m_pReply is cleared before abort, so the finished signal abort emits no longer matches
        // it and the reply is only scheduled for deletion.
        m_pReply = nullptr;
        pReply->abort();
    }
    m_pModel->clear();
}

void Completer::onNetworkReplyFinished(QNetworkReply *pNetworkReply)
{
    VT_SCOPE("Completer::onNetworkReplyFinished");
    // Every reply, dropped ones included, is freed here once control returns to the event loop.
    pNetworkReply->deleteLater();
    // Answers to replaced requests are dropped.
    if (pNetworkReply != m_pReply)
        return;
    m_pReply = nullptr;
    if (pNetworkReply->error() != QNetworkReply::NoError)
        return;

    parseContent(pNetworkReply->readAll());
    // Sized to the row count so every suggestion shows without scrolling.
    setMaxVisibleItems(m_pModel->rowCount());
    complete();
}

void Completer::parseContent(const QByteArray &body)
{
    VT_SCOPE("Completer::parseContent");
    const QStringList lines = SuggestionParser::parse(body);
    for (const QString &line : lines)
        m_pModel->appendRow(new QStandardItem(line));
}
