#include "PluginHarness.h"

PluginHarness::PluginHarness(SearchPluginFactory factory)
    : m_plugin(factory())
{
    connect(m_plugin, SIGNAL(_fireStartSearch()), this, SLOT(onStarted()), Qt::QueuedConnection);
    connect(m_plugin, SIGNAL(_fireSearchComplete(int)), this, SLOT(onCompleted(int)), Qt::QueuedConnection);
    connect(m_plugin, SIGNAL(_fireRecordFound(QString, QString, double, QString, QString)), this,
            SLOT(onRecord(QString, QString, double, QString, QString)), Qt::QueuedConnection);
    connect(m_plugin, SIGNAL(_fireSearchStoped()), this, SLOT(onStopped()), Qt::QueuedConnection);
    m_plugin->addToThread(&m_thread);
    m_thread.start();
}

PluginHarness::~PluginHarness()
{
    finish();
}

void PluginHarness::startSearch(const QString &query)
{
    QMetaObject::invokeMethod(m_plugin, "StartSearch", Qt::QueuedConnection, Q_ARG(QString, query));
}

void PluginHarness::startLinkById(const QString &id)
{
    QMetaObject::invokeMethod(m_plugin, "getLinkById", Qt::QueuedConnection, Q_ARG(QString, id));
}

bool PluginHarness::finish(int timeoutMs)
{
    if (!m_plugin)
        return true;
    m_plugin->StopSearch(true);
    m_plugin->deleteLater();
    m_plugin = nullptr;
    m_thread.quit();
    return m_thread.wait(timeoutMs);
}
