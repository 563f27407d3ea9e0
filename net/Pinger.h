#pragma once

#include <QMutex>
#include <QStringList>
#include <QThread>

// Process-wide background thread that sends usage pings one at a time.
// Callers only append an address; nothing waits for a ping.
class Pinger : public QThread
{
    Q_OBJECT
public:
    static Pinger *instance();
    static bool destroy();

    void addTask(const QString &url);
    void stop();

signals:
    void onResponse(QString url, QString response);

protected:
    void run() override;

private:
    Pinger();
    ~Pinger() override;

    QStringList m_queue;
    QMutex m_queueLock;
};
