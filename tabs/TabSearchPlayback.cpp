// Which row of a search tab plays when the user, the player or a menu asks
// for the current, selected, next or previous track.
#include "tabs/TabSearch.h"

#include "log/Log.h"
#include "tabs/TabPainter.h"
#include "tabs/Track.h"
#include "tabs/Utils.h"

Track *TabSearch::trackAt(int nRow) const
{
    // Any row outside 0..count-1, such as -1, or any row of an empty list, gives nullptr.
    if (nRow < 0 || nRow >= topLevelItemCount())
        return nullptr;
    // The cast holds because appendTrack is the only place rows are added, and it adds only
    // Tracks.
    return static_cast<Track *>(topLevelItem(nRow));
}

int TabSearch::playingRow() const
{
    QTreeWidgetItem *item = m_painter->playingItem();
    // -1 when nothing is playing.
    return item ? indexOfTopLevelItem(item) : -1;
}

void TabSearch::startTrack(Track *pTrack)
{
    m_painter->setPlayingItem(pTrack);
    scrollToItem(pTrack);
    // A row known only by its page is resolved for sound (height 0) first; m_pendingPlay makes
    // onLinkResolved call startTrack again once the row has its link.
    if (pTrack->link().isEmpty() && pTrack->page().isValid()) {
        // Known by its page only: the plug-in that found it is asked for the
        // stream address first, and the row plays when it comes.
        m_pendingPlay = pTrack;
        resolveTrack(pTrack, 0);
        return;
    }
    // Clearing it stops an older resolution from starting its row later.
    m_pendingPlay = nullptr;
    emit play(pTrack->artist(), pTrack->title(), pTrack->duration(), pTrack->link(), this);
    emit onStartPlaying(NotifyToolTip::TypePlaying, pTrack->artist(), pTrack->title(), pTrack->size());
}

void TabSearch::historyPush(Track *pTrack)
{
    // A push after stepping back drops the steps ahead: for [A,B,C] at position 0, pushing D gives
    // [A,D] at position 1.
    while (m_historyPos < m_history.size() - 1)
        m_history.removeLast();
    m_history.append(pTrack);
    ++m_historyPos;
}

Track *TabSearch::historyForward()
{
    if (m_historyPos < m_history.size() - 1)
        return m_history.at(++m_historyPos);
    return nullptr;
}

Track *TabSearch::historyBack()
{
    if (m_historyPos > 0)
        return m_history.at(--m_historyPos);
    return nullptr;
}

void TabSearch::playCurrent()
{
    VT_SCOPE("TabSearch::playCurrent");
    // The fallbacks run in order: the playing row, the current row, the first row. A null result
    // still clears the highlight.
    Track *track = static_cast<Track *>(m_painter->playingItem());
    if (!track)
        track = static_cast<Track *>(currentItem());
    if (!track)
        track = trackAt(0);
    m_painter->setPlayingItem(track);
    if (!track)
        return;
    VT_LOG << "Play current track in tab";
    startTrack(track);
}

void TabSearch::playSelected()
{
    VT_SCOPE("TabSearch::playSelected");
    Track *track = static_cast<Track *>(currentItem());
    if (!track)
        track = trackAt(0);
    m_painter->setPlayingItem(track);
    if (!track)
        return;
    VT_LOG << "Play selected track in tab";
    startTrack(track);
}

void TabSearch::playNext(bool bRandom)
{
    VT_SCOPE("TabSearch::playNext");
    const int nCount = topLevelItemCount();
    const int nCurrent = playingRow();
    Track *track = nullptr;
    if (bRandom) {
        // Random: with one row or none there is nothing to draw; otherwise steps already taken
        // forward in the history are replayed first, and only a new draw is recorded.
        if (nCount <= 1) {
            track = trackAt(0);
        } else if ((track = historyForward())) {
        } else {
            track = trackAt(Utils::random(nCount, nCurrent));
            if (!track)
                return;
            VT_LOG << "Play random track in tab";
            historyPush(track);
        }
    } else if (nCurrent >= 0 && trackAt(nCurrent + 1)) {
        track = trackAt(nCurrent + 1);
        VT_LOG << "Play next track in tab";
    } else if (m_loopPlaying) {
        VT_LOG << "Play first track in tab";
        track = trackAt(0);
    } else {
        VT_LOG << "Play next track in tab";
        return;
    }
    if (track)
        startTrack(track);
}

void TabSearch::playPrevious(bool bRandom)
{
    VT_SCOPE("TabSearch::playPrevious");
    const int nCount = topLevelItemCount();
    const int nCurrent = playingRow();
    Track *track = nullptr;
    if (bRandom) {
        track = historyBack();
    } else {
        if (nCurrent >= 0) {
            VT_LOG << "Play previous track in tab";
            track = trackAt(nCurrent - 1);
        }
        // At the first row, or when nothing is playing, the order wraps around to the last row.
        if (!track) {
            VT_LOG << "Play last track in tab";
            track = trackAt(nCount - 1);
        }
    }
    if (!track) {
        // Neither history nor order gave a row: draw one, without recording it.
        track = trackAt(Utils::random(nCount, nCurrent));
        if (!track)
            return;
    }
    startTrack(track);
}

void TabSearch::pauseCurrent()
{
}

void TabSearch::onItemDoubleClicked(QTreeWidgetItem *pItem, int nColumn)
{
    VT_SCOPE("TabSearch::onItemDoubleClicked");
    Q_UNUSED(nColumn)
    m_painter->setPlayingItem(pItem);
    if (!pItem)
        return;
    auto *track = static_cast<Track *>(pItem);
    startTrack(track);
    // Recorded, so that a random playPrevious can step back to it.
    historyPush(track);
}
