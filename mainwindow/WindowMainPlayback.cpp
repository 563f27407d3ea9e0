// Playback control of the main window: the play flow between the tabs and
// the player, the player bar's buttons, the play modes and the player's own
// events.
#include "mainwindow/WindowMain.h"

#include "log/Log.h"
#include "mainwindow/WindowMainForm.h"
#include "net/Pinger.h"
#include "player/CustomSeekSlider.h"
#include "player/CustomVolumeSlider.h"
#include "player/MprisService.h"
#include "player/Player.h"
#include "tabs/Tab.h"
#include "tabs/TabSearch.h"
#include "tabs/TabWidget.h"
#include "tabs/Utils.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QLabel>
#include <QPushButton>
#include <QTime>

namespace {
// Consecutive playback errors after which the listed stream addresses are
// taken to be stale and the search runs again.
const int kErrorsBeforeSearchAgain = 10;

// A position in milliseconds as "mm:ss"; the hour is dropped.
QString clockText(qint64 nMsec)
{
    return QTime(0, 0).addMSecs(nMsec).toString(QStringLiteral("hh:mm:ss")).mid(3);
}

QString playButtonStyle(const QString &strImage)
{
    const QString rule = QStringLiteral("QPushButton#buttonPlay%1{border-image: url(:/Img/%2.png);"
                                        "border-radius:1px;min-width:40px;min-height:39px;}");
    return rule.arg(QString(), strImage) + rule.arg(QStringLiteral(":hover"), strImage + QStringLiteral("_hover"))
           + rule.arg(QStringLiteral(":pressed"), strImage + QStringLiteral("_pressed"));
}
} // namespace

void WindowMain::initPlayer()
{
    VT_SCOPE("WindowMain::initPlayer");
    m_pPlayer = new Player(this);

    auto *pSeekSlider = new CustomSeekSlider(m_ui->placeSeekSlider);
    pSeekSlider->setMediaObject(m_pPlayer->mediaObject());
    auto *pVolumeSlider = new CustomVolumeSlider(m_ui->placeVolumeSlider);
    pVolumeSlider->setAudioOutput(m_pPlayer->audioOutput());
    connect(pVolumeSlider, &CustomVolumeSlider::volumeChosen, m_pPlayer, &Player::setVolume);

    // The stored volume replaces this once the state is restored.
    m_pPlayer->setVolume(0.3);

    connect(m_pPlayer, &Player::finished, this, &WindowMain::onPlayerFinished);
    connect(m_pPlayer, &Player::stateChanged, this, &WindowMain::onPlayerStateChanged);
    connect(m_pPlayer, &Player::tick, this, &WindowMain::onPlayerTick);

    // Media keys and the desktop's player controls do what the player bar's
    // buttons do.
    MprisService::Controls controls;
    controls.playCurrent = [this] {
        if (Tab *pTab = qobject_cast<Tab *>(m_ui->tabWidget->currentWidget()))
            pTab->playCurrent();
    };
    controls.next = [this] { play(true, false); };
    controls.previous = [this] { play(false, false); };
    controls.raise = [this] { onNeedActivateWindow(); };
    controls.quit = [this] { on_actionExit_triggered(); };
    m_pMpris = new MprisService(m_pPlayer, std::move(controls), this);
    m_pMpris->registerOn(QDBusConnection::sessionBus());
}

void WindowMain::onTabPlay(QString strArtist, QString strTitle, QString strDuration, QUrl url, Tab *pTab)
{
    VT_SCOPE("WindowMain::onTabPlay");
    playingTab = pTab;
    VT_LOG << "Start playing :" << strArtist << " - " << strTitle << " : " << url;
    m_ui->labelTrackArtist->setText(QStringLiteral("%1").arg(strTitle));
    m_ui->labelTimeCurrent->setText(QStringLiteral("00:00"));
    m_ui->labelTimeTotal->setText(strDuration);
    m_pMpris->setTrack(strArtist, strTitle, strDuration, url);
    m_pPlayer->play(url);
}

void WindowMain::on_buttonPlay_clicked()
{
    VT_SCOPE("WindowMain::on_buttonPlay_clicked");
    switch (m_pPlayer->state()) {
    case Phonon::PlayingState:
        m_pPlayer->pause();
        break;
    case Phonon::PausedState:
        m_pPlayer->play();
        break;
    default:
        if (Tab *pTab = qobject_cast<Tab *>(m_ui->tabWidget->currentWidget()))
            pTab->playCurrent();
        break;
    }
}

void WindowMain::on_buttonStop_clicked()
{
    VT_SCOPE("WindowMain::on_buttonStop_clicked");
    m_pPlayer->stop();
}

void WindowMain::onTabPause()
{
    VT_SCOPE("WindowMain::onTabPause");
    m_pPlayer->pause();
}

void WindowMain::on_buttonPrevious_clicked()
{
    VT_SCOPE("WindowMain::on_buttonPrevious_clicked");
    play(false, false);
}

void WindowMain::on_buttonNext_clicked()
{
    VT_SCOPE("WindowMain::on_buttonNext_clicked");
    play(true, false);
}

void WindowMain::onPlayerFinished()
{
    VT_SCOPE("WindowMain::onPlayerFinished");
    play(true, true);
}

void WindowMain::on_toolButtonVolumeOff_clicked()
{
    VT_SCOPE("WindowMain::on_toolButtonVolumeOff_clicked");
    m_pPlayer->setVolume(0.0);
}

void WindowMain::on_toolButtonFull_clicked()
{
    VT_SCOPE("WindowMain::on_toolButtonFull_clicked");
    m_pPlayer->setVolume(1.0);
}

void WindowMain::play(bool bNext, bool bFinish)
{
    VT_SCOPE("WindowMain::play");
    QTabWidget *tabs = m_ui->tabWidget;
    bool random = false;
    bool randomTab = false;

    if (m_ui->checkBoxRandom->checkState() == Qt::Checked) {
        // A random page with rows. When no search tab holds a row the draw
        // would never end: stay on the current tab and play nothing.
        bool anyRows = false;
        for (int i = 0; i < tabs->count() && !anyRows; ++i) {
            const auto *pTab = qobject_cast<TabSearch *>(tabs->widget(i));
            anyRows = pTab && pTab->topLevelItemCount() > 0;
        }
        if (!anyRows) {
            VT_LOG << "No tracks in any tab";
            return;
        }
        do {
            tabs->setCurrentIndex(Utils::random(tabs->count(), tabs->currentIndex()));
        } while (!currentTabSearch() || currentTabSearch()->topLevelItemCount() == 0);
        randomTab = true;
        random = true;
    } else if (m_ui->checkBoxRandom->checkState() == Qt::PartiallyChecked) {
        random = true;
    }

    TabSearch *cur = currentTabSearch();
    if (playingTab && tabs->indexOf(playingTab) < 0)
        playingTab = nullptr;
    if (!playingTab)
        playingTab = cur;

    Tab *target = randomTab ? cur : playingTab.data();
    if (!target)
        return;

    if (bFinish) {
        switch (m_ui->checkBoxShuffle->checkState()) {
        case Qt::Checked:
            target->setLoopPlaying(true);
            target->playNext(random);
            break;
        case Qt::PartiallyChecked:
            target->playCurrent();
            break;
        case Qt::Unchecked:
            target->setLoopPlaying(false);
            target->playNext(random);
            break;
        }
    } else if (bNext) {
        if (!randomTab)
            target->setLoopPlaying(true);
        target->playNext(random);
    } else {
        target->playPrevious(random);
    }
}

void WindowMain::on_checkBoxShuffle_stateChanged(int arg1)
{
    VT_SCOPE("WindowMain::on_checkBoxShuffle_stateChanged");
    if (arg1 == Qt::PartiallyChecked && m_ui->checkBoxRandom->checkState() == Qt::PartiallyChecked)
        m_ui->checkBoxRandom->setCheckState(Qt::Unchecked);
}

void WindowMain::on_checkBoxRandom_stateChanged(int arg1)
{
    VT_SCOPE("WindowMain::on_checkBoxRandom_stateChanged");
    if (arg1 == Qt::PartiallyChecked && m_ui->checkBoxShuffle->checkState() == Qt::PartiallyChecked)
        m_ui->checkBoxShuffle->setCheckState(Qt::Unchecked);
}

// The first argument is the state just entered, the second the one left (the
// order of Phonon's own signal). The entered state is taken from the signal,
// not from the player: the VLC back-end has often moved on (an error is
// already followed by stopped) by the time the signal arrives.
void WindowMain::onPlayerStateChanged(Phonon::State oldState, Phonon::State newState)
{
    VT_SCOPE("WindowMain::onPlayerStateChanged");
    const Phonon::State entered = oldState;
    const Phonon::State left = newState;

    if (entered == Phonon::ErrorState) {
        // The back-end's error text is often empty; the address tells more.
        VT_LOG << "Player error:" << m_pPlayer->errorType() << m_pPlayer->errorString() << m_pPlayer->currentUrl();
        if (++playErrorCount >= kErrorsBeforeSearchAgain) {
            playErrorCount = 0;
            if (TabSearch *pTab = currentTabSearch()) {
                VT_LOG << "Too many playback errors, search again: " << pTab->query();
                pTab->startSearch(pTab->query(), pTab->videoSearch());
            }
            return;
        }
        play(true, false);
        return;
    }

    // Every start goes through buffering with this back-end, so a start is
    // told from a stall by the state held before buffering began.
    const Phonon::State origin = left == Phonon::BufferingState ? m_pPlayer->stateBeforeBuffering() : left;
    if (entered == Phonon::PlayingState && (origin == Phonon::LoadingState || origin == Phonon::StoppedState)) {
        playErrorCount = 0;
        Pinger::instance()->addTask(Pinger::playUrl());
    }

    // The seek slider is usable while there is something to seek in.
    const Phonon::State now = m_pPlayer->state();
    m_ui->placeSeekSlider->setEnabled(now == Phonon::PlayingState || now == Phonon::PausedState
                                      || now == Phonon::BufferingState);

    m_ui->buttonPlay->setStyleSheet(
        playButtonStyle(now == Phonon::PlayingState ? QStringLiteral("pause") : QStringLiteral("play")));
}

void WindowMain::onPlayerTick()
{
    // The back-end ticks more often than asked and repeats ticks; both only
    // rewrite the same texts. A total not known yet (negative) leaves the
    // track's own duration text in place.
    const qint64 nCurrent = m_pPlayer->currentTime();
    const qint64 nTotal = m_pPlayer->totalTime();
    if (nCurrent >= 0)
        m_ui->labelTimeCurrent->setText(clockText(nCurrent));
    if (nTotal > 0)
        m_ui->labelTimeTotal->setText(clockText(nTotal));
}
