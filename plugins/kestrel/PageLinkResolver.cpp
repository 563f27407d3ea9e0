/*
 * Spreads one page's video ids over EntryLinkResolver slots, one per manager given, and releases
 * their links strictly in feed order. m_next is the shared cursor that idle slots take their next
 * entry from. m_entryOf maps each slot to its entry, with -1 meaning idle. m_links and m_done
 * buffer finished entries until every earlier one is done, and m_released marks how far results
 * have been reported. start() sets all of this up before any slot runs, and abort() makes any
 * later done signal be ignored.
 */
#include "plugins/kestrel/PageLinkResolver.h"

#include "plugins/kestrel/EntryLinkResolver.h"

PageLinkResolver::PageLinkResolver(const QList<QNetworkAccessManager *> &managers,
                                   const std::atomic_bool &stopRequested, QObject *parent)
    : QObject(parent)
    , m_stopRequested(stopRequested)
{
    for (QNetworkAccessManager *manager : managers) {
        // The slot number is fixed before the push, and the lambda carries it so that onDone knows
        // whose entry finished.
        const int slot = int(m_slots.size());
        m_slots.push_back(std::make_unique<EntryLinkResolver>(manager, stopRequested));
        connect(m_slots.back().get(), &EntryLinkResolver::done, this,
                [this, slot](const QString &link) { onDone(slot, link); });
    }
    // -1 marks an idle slot; startIdleSlots starts only those, and onDone ignores a done signal
    // from a slot holding -1.
    m_entryOf.fill(-1, int(m_slots.size()));
    m_lead.setSingleShot(true);
    connect(&m_lead, &QTimer::timeout, this, &PageLinkResolver::startIdleSlots);
}

PageLinkResolver::~PageLinkResolver()
{
    abort();
}

void PageLinkResolver::start(const QStringList &videoIds, int attempts, bool leadFirst)
{
    m_videoIds = videoIds;
    m_attempts = attempts;
    // Per-entry buffers are sized to the id list, so an index from m_entryOf is always within
    // range.
    m_links = QVector<QString>(videoIds.size());
    m_done = QVector<bool>(videoIds.size(), false);
    m_next = 0;
    m_released = 0;
    m_aborted = false;
    // With no ids no slot ever reports, so finished must be sent here or the caller's wait would
    // never end.
    if (videoIds.isEmpty()) {
        emit finished();
        return;
    }
    // With a single slot the lead changes nothing, so every slot starts at once.
    if (leadFirst && m_slots.size() > 1) {
        startNext(0);
        m_lead.start(LeadLimitMs);
        return;
    }
    startIdleSlots();
}

void PageLinkResolver::startIdleSlots()
{
    m_lead.stop();
    for (int slot = 0; slot < int(m_slots.size()); ++slot) {
        if (m_entryOf[slot] < 0)
            startNext(slot);
    }
}

void PageLinkResolver::abort()
{
    m_aborted = true;
    m_lead.stop();
    for (auto &slot : m_slots)
        slot->abort();
}

void PageLinkResolver::startNext(int slot)
{
    // When stopped, aborted or out of entries, the slot stays at -1 and idle.
    if (m_aborted || m_stopRequested || m_next >= m_videoIds.size())
        return;
    const int index = m_next++;
    m_entryOf[slot] = index;
    m_slots[size_t(slot)]->start(m_videoIds.at(index), m_attempts);
}

void PageLinkResolver::onDone(int slot, const QString &link)
{
    const int index = m_entryOf[slot];
    if (index < 0 || m_aborted)
        return;
    m_entryOf[slot] = -1;
    m_links[index] = link;
    m_done[index] = true;

    // Releases every consecutive done entry. Example: entries 1 and 2 are done and entry 0
    // finishes, so resolved fires for 0, 1 and 2 in turn and m_released becomes 3.
    while (m_released < m_videoIds.size() && m_done.at(m_released)) {
        const int ready = m_released++;
        emit resolved(ready, m_links.at(ready));
        // The link is cleared once sent, since each index is released only once.
        m_links[ready].clear();
        // A resolved() handler may call abort(); nothing more is reported after that.
        if (m_aborted)
            return;
    }

    // Records first: making the next requests takes longer than sending them.
    if (m_lead.isActive())
        startIdleSlots();
    else
        startNext(slot);
    // Reached again on later done signals only if m_released moved, so finished() follows the last
    // resolved().
    if (m_released == m_videoIds.size())
        emit finished();
}
