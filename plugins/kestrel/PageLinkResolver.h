#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <memory>
#include <vector>

class EntryLinkResolver;
class QNetworkAccessManager;

// Resolves the links of one feed page's entries, several at once: one
// entry per manager given (each manager keeps its own connections), the
// next entry in feed order taken up by whichever finishes first. Results
// are released in feed order: an entry's as soon as it and every entry
// before it are done.
class PageLinkResolver : public QObject
{
    Q_OBJECT
public:
    // stopRequested keeps it from sending anything new once set; the owner
    // then abort()s it.
    PageLinkResolver(const QList<QNetworkAccessManager *> &managers, const std::atomic_bool &stopRequested,
                     QObject *parent = nullptr);
    ~PageLinkResolver() override;

    // One entry per video id, each given attempts tries. With leadFirst the
    // first entry runs alone until it is done (or LeadLimitMs have passed),
    // so the first record of a search comes as soon as it would one entry
    // at a time: the others would compete with it for the network and the
    // processors.
    void start(const QStringList &videoIds, int attempts, bool leadFirst);
    // Ends every request in flight; nothing more is reported.
    void abort();
    bool isFinished() const { return m_released == m_videoIds.size(); }

    static constexpr int LeadLimitMs = 500;

signals:
    // Once per entry, in feed order; an empty link when none was found.
    void resolved(int index, const QString &link);
    // After the last entry's resolved().
    void finished();

private:
    void startNext(int slot);
    void startIdleSlots();
    void onDone(int slot, const QString &link);

    const std::atomic_bool &m_stopRequested;
    std::vector<std::unique_ptr<EntryLinkResolver>> m_slots;
    QVector<int> m_entryOf; // per slot: the entry it works on
    QStringList m_videoIds;
    QVector<QString> m_links;
    QVector<bool> m_done;
    int m_attempts = 0;
    int m_next = 0;     // the next entry to start
    int m_released = 0; // entries reported so far
    bool m_aborted = false;
    QTimer m_lead; // runs while the first entry has the page to itself
};
