/*
 * Drives the page that covers a search tab. In search mode a query goes out as needStartSearch; in
 * address mode it goes to WatchPageRequest. A found video reaches the folder chooser through a
 * queued self-signal and ends in addTaskFromUrl. A failed read goes to a page-resolving plug-in
 * when one is available, and otherwise to "Bad url". m_active and m_controlsShown decide what a
 * Show event leaves visible, and m_pageAddress and m_resolvingAddress tie late answers to the
 * current request.
 */
#include "tabs/WaitWidget.h"

#include "log/Log.h"
#include "tabs/Completer.h"
#include "tabs/CompleterComboBox.h"
#include "tabs/VideoUrlOptions.h"
#include "tabs/WatchPageRequest.h"
#include "widgets/DialogFolderChanger.h"
#include "ui_WaitWidget.h"
#include "velotune_config.h"

#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QMovie>
#include <QRegularExpression>

WaitWidget::WaitWidget(QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::WaitWidget)
    , m_movie(new QMovie(QStringLiteral(":/Img/wait.gif")))
    , m_watchPage(new WatchPageRequest(this))
{
    VT_SCOPE("WaitWidget::WaitWidget");
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::SubWindow);
    setAttribute(Qt::WA_TranslucentBackground);
    // Covers the parent at once; the parent's Resize events keep it covering from then on.
    if (parent)
        setGeometry(parent->rect());
    applyModeToQueryBox();
    // m_active is still false here, so the Show event filter hides the page until showStart or
    // activateWaiting.
    showWaiting();

    if (parent)
        parent->installEventFilter(this);
    m_ui->radioButtonSearch->installEventFilter(this);
    m_ui->radioButtonYouTube->installEventFilter(this);
    installEventFilter(this);

    connect(m_ui->comboBoxCompleter, &QComboBox::textActivated, this, &WaitWidget::ComboBoxActivate);
    // Search mode is the starting mode, so the search button is connected here; changeType removes
    // this connection and restores it.
    connect(m_ui->comboBoxCompleter, &CompleterComboBox::mousePressed, this, &WaitWidget::ButtonSearchClicked);
    connect(m_ui->pushButtonDownload, &QAbstractButton::clicked, this, &WaitWidget::ButtonSearchClicked);
    connect(m_ui->radioButtonSearch, &QAbstractButton::toggled, this, &WaitWidget::changeType);
    // Queued: the folder chooser runs modally, and must not do so inside
    // the network manager's reply handling.
    connect(m_watchPage, &WatchPageRequest::videoFound, this, &WaitWidget::needSelectDirectoryAndMoveToDowloads,
            Qt::QueuedConnection);
    connect(m_watchPage, &WatchPageRequest::failed, this, &WaitWidget::onWatchPageFailed);
    // Reached directly from pageResolved as well; from videoFound it comes through the queued
    // connection above.
    connect(this, &WaitWidget::needSelectDirectoryAndMoveToDowloads, this,
            &WaitWidget::selectDirectoryAndMoveToDowloads);
    connect(this, &WaitWidget::needChangeUrlToValid, this, &WaitWidget::showBadUrlText);
    connect(m_ui->comboBoxFormat, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &WaitWidget::checkChangedFormat);
    // Sets the quality box's enabled state for the format already selected when the page is built.
    checkChangedFormat(m_ui->comboBoxFormat->currentIndex());
    m_ui->widgetTooltip->hide();
}

WaitWidget::~WaitWidget()
{
    VT_SCOPE("WaitWidget::~WaitWidget");
    // A page still on its way must not report to a page being destroyed.
    disconnect(m_watchPage, nullptr, this, nullptr);
    // m_watchPage has this widget as its parent and is deleted with it; the parentless dialog and
    // the movie are deleted here.
    delete m_folderDialog;
    delete m_movie;
    delete m_ui;
}

QString WaitWidget::hintText(bool bSearchMode)
{
    const QString sample = QStringLiteral("http://" VELOTUNE_VIDEO_HOST "/watch?v=Xy3kP9qLm0A");
    if (bSearchMode)
        return tr("Example: \"%1\" or \"%2\"").arg(QStringLiteral("Nina Simone"), sample);
    return tr("Example \"%1\"").arg(sample);
}

void WaitWidget::deactivate()
{
    VT_SCOPE("WaitWidget::deactivate");
    // With m_active false, a later Show event hides the page again.
    m_active = false;
    m_controlsShown = false;
    hide();
}

void WaitWidget::hideControlsForWaiting()
{
    m_controlsShown = false;
    m_ui->comboBoxCompleter->hide();
    stopSuggestions();
    m_ui->widgetControls->setVisible(m_controlsShown);
    m_ui->labelText->setVisible(m_controlsShown);
    m_ui->widgetRadio->setVisible(m_controlsShown);
    // The output options follow the mode only, not m_controlsShown.
    m_ui->widgetYouTubeOption->setVisible(!m_searchMode);
}

void WaitWidget::showWaiting()
{
    VT_SCOPE("WaitWidget::showWaiting");
    hideControlsForWaiting();
    m_ui->labelMovie->setMovie(m_movie);
    m_ui->labelMovie->show();
    m_movie->start();
}

void WaitWidget::activateWaiting()
{
    VT_SCOPE("WaitWidget::activateWaiting");
    hideControlsForWaiting();
    // m_active must be true before show(), or the Show event filter would hide the page again at
    // once.
    m_active = true;
    show();
    m_ui->labelMovie->show();
    // Hides the controls a second time, then attaches the animation and starts it.
    showWaiting();
}

void WaitWidget::showStart()
{
    VT_SCOPE("WaitWidget::showStart");
    // Set before show() for the same reason as in activateWaiting.
    m_active = true;
    show();
    m_ui->labelMovie->hide();
    m_controlsShown = true;
    m_ui->widgetControls->show();
    m_ui->comboBoxCompleter->show();
    m_ui->labelText->show();
    m_ui->widgetRadio->show();
    m_ui->widgetYouTubeOption->setVisible(!m_searchMode);
    // Replaces any status text left from an earlier search with the hint for the current mode.
    m_ui->labelText->setText(hintText(m_searchMode));
}

void WaitWidget::showTracksNotFound()
{
    VT_SCOPE("WaitWidget::showTracksNotFound");
    showSearchEnd(tr("Tracks not found"));
}

void WaitWidget::showSearchFailed(const QString &strReason)
{
    VT_SCOPE("WaitWidget::showSearchFailed");
    showSearchEnd(strReason);
}

void WaitWidget::showSearchEnd(const QString &strText)
{
    // The mode buttons are not shown again here, and the query box is emptied.
    m_movie->stop();
    m_ui->labelMovie->hide();
    m_ui->labelText->setText(strText);
    m_controlsShown = true;
    m_ui->widgetControls->show();
    m_ui->comboBoxCompleter->show();
    m_ui->labelText->show();
    clearQueryText();
}

void WaitWidget::showBadUrlText()
{
    VT_SCOPE("WaitWidget::showBadUrlText");
    showStart();
    m_movie->stop();
    m_ui->labelText->setText(tr("Bad url"));
}

void WaitWidget::ComboBoxActivate(QString text)
{
    VT_SCOPE("WaitWidget::ComboBoxActivate");
    // The activated text goes on as it is, untrimmed, unlike a button press.
    startFromText(text);
}

void WaitWidget::ButtonSearchClicked()
{
    VT_SCOPE("WaitWidget::ButtonSearchClicked");
    // An empty or blank query starts nothing.
    const QString text = queryText().trimmed();
    if (text.isEmpty())
        return;
    startFromText(text);
}

void WaitWidget::startFromText(const QString &text)
{
    if (m_searchMode) {
        emit needStartSearch(text);
        return;
    }
    activateWaiting();
    m_ui->widgetYouTubeOption->hide();
    getInfoFromUrl(text);
}

void WaitWidget::changeType()
{
    VT_SCOPE("WaitWidget::changeType");
    // Flips the mode instead of reading the buttons, so each mode change needs exactly one toggled
    // signal from the search button. UniqueConnection below keeps a return to search mode from
    // connecting the box twice.
    m_searchMode = !m_searchMode;
    m_ui->labelText->setText(hintText(m_searchMode));
    // The query box's search button starts a search only in search mode; an
    // address is taken with the Download button.
    if (m_searchMode)
        connect(m_ui->comboBoxCompleter, &CompleterComboBox::mousePressed, this, &WaitWidget::ButtonSearchClicked,
                Qt::UniqueConnection);
    else
        disconnect(m_ui->comboBoxCompleter, &CompleterComboBox::mousePressed, this, &WaitWidget::ButtonSearchClicked);
    applyModeToQueryBox();
    m_ui->widgetYouTubeOption->setVisible(!m_searchMode);
}

void WaitWidget::getInfoFromUrl(QString text)
{
    VT_SCOPE("WaitWidget::getInfoFromUrl");
    // Every failure, the address check included, comes back as failed(),
    // which shows "Bad url" unless a plug-in can resolve the address.
    m_pageAddress = text;
    // Forgets any address still with a plug-in, so pageResolved and pageResolveFailed drop its
    // late answer.
    m_resolvingAddress.clear();
    m_watchPage->getInfoFromUrl(text);
}

void WaitWidget::onWatchPageFailed()
{
    VT_SCOPE("WaitWidget::onWatchPageFailed");
    // Taken and cleared. An empty address, as after stopGettingVideo, ends in needChangeUrlToValid
    // in the same way as a missing resolver.
    const QString address = m_pageAddress.trimmed();
    m_pageAddress.clear();
    if (!m_resolverAvailable || address.isEmpty()) {
        emit needChangeUrlToValid();
        return;
    }
    // Stays 0 for an audio format, which means sound only.
    int maxHeight = 0;
    if (VideoUrlOptions::isVideoFormat(m_ui->comboBoxFormat->currentIndex())) {
        // "720p" and the like; the best there is when the text has no number.
        QString digits = m_ui->comboBoxQuality->currentText();
        // Keeps the digits only: "720p" becomes 720, and a text with no digits becomes 0.
        digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
        maxHeight = digits.toInt();
        if (maxHeight <= 0)
            maxHeight = 100000;
    }
    VT_LOG << "Handed to a plug-in:" << address << maxHeight;
    m_resolvingAddress = address;
    // Kept for addTaskFromUrl, which sends it only for a page that a plug-in resolved.
    m_resolvingHeight = maxHeight;
    emit needResolvePage(address, maxHeight);
}

void WaitWidget::pageResolved(const QString &strAddress, const QString &strTitle, const QString &strUrl,
                              const QString &strHeaders)
{
    VT_SCOPE("WaitWidget::pageResolved");
    // Only the answer for the address handed on last counts; after a stop or a new address the two
    // no longer match.
    if (m_resolvingAddress.isEmpty() || strAddress != m_resolvingAddress)
        return;
    m_resolvingAddress.clear();
    // Set only for the duration of the call below, so that call sends the page and headers with
    // the task. They are cleared afterwards, so a watch-page video is added without them.
    m_resolvedPage = strAddress;
    m_resolvedHeaders = strHeaders;
    // A plug-in answer without a title uses the address as the task title.
    selectDirectoryAndMoveToDowloads(strTitle.isEmpty() ? strAddress : strTitle, strUrl);
    m_resolvedPage.clear();
    m_resolvedHeaders.clear();
}

void WaitWidget::pageResolveFailed(const QString &strAddress)
{
    VT_SCOPE("WaitWidget::pageResolveFailed");
    if (m_resolvingAddress.isEmpty() || strAddress != m_resolvingAddress)
        return;
    m_resolvingAddress.clear();
    emit needChangeUrlToValid();
}

void WaitWidget::selectDirectoryAndMoveToDowloads(QString sTitle, QString sUrl)
{
    VT_SCOPE("WaitWidget::selectDirectoryAndMoveToDowloads");
    // Opens at the folder last chosen here, then at the program's download folder, then at the
    // home folder.
    QString folder = m_lastFolder;
    if (folder.isEmpty() && m_downloadFolder)
        folder = m_downloadFolder();
    if (folder.isEmpty())
        folder = QDir::homePath();
    // Made when first needed: every tab has a page like this one.
    if (!m_folderDialog)
        m_folderDialog = new DialogFolderChanger;
    // The one dialog is reused on every call; exec blocks until it is closed.
    m_folderDialog->setPath(folder);
    // An accepted dialog without a selected folder would put the file at the
    // root of the file system; it counts as cancelled.
    const QString strDestination =
        m_folderDialog->exec() == QDialog::Accepted ? m_folderDialog->path() : QString();
    if (!strDestination.isEmpty()) {
        VT_LOG << "Selected save path : " << strDestination;
        m_lastFolder = strDestination;
        // Format and quality are read when the chooser is accepted, not when the address was
        // pasted.
        const int nFormat = m_ui->comboBoxFormat->currentIndex();
        const QString strFormat = m_ui->comboBoxFormat->currentText();
        const QString strArtist =
            VideoUrlOptions::artistText(nFormat, strFormat, m_ui->comboBoxQuality->currentText());
        const QString strQuality =
            VideoUrlOptions::taskQuality(nFormat, m_ui->comboBoxQuality->currentIndex());
        // m_resolvedPage is empty for a watch-page video, so its task gets a maximum height of 0.
        emit addTaskFromUrl(strArtist, sTitle, QUrl(sUrl), strDestination, strQuality, strFormat,
                            m_resolvedHeaders, m_resolvedPage, m_resolvedPage.isEmpty() ? 0 : m_resolvingHeight);
    }
    // Returns to the start page whether a task was added or the chooser was cancelled.
    showStart();
}

void WaitWidget::stopGettingVideo()
{
    VT_SCOPE("WaitWidget::stopGettingVideo");
    // Stopped: neither the reader's failure nor a plug-in's late answer
    // goes on.
    m_pageAddress.clear();
    m_resolvingAddress.clear();
    m_watchPage->abort();
}

void WaitWidget::checkChangedFormat(int iIndexChanged)
{
    // Quality applies only to video formats, index 9 and up.
    m_ui->comboBoxQuality->setEnabled(VideoUrlOptions::isVideoFormat(iIndexChanged));
}

bool WaitWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        // The filter is installed on the parent only when there is one, so parentWidget() is
        // non-null here.
        setGeometry(parentWidget()->rect());
    } else if (watched == this && event->type() == QEvent::Show) {
        // An inactive page hides itself as soon as it is shown; returning true stops the Show
        // event here.
        setVisible(m_active);
        m_ui->comboBoxCompleter->setVisible(m_controlsShown);
        m_ui->widgetText->show();
        // The mode buttons go with the query box, so the address mode can be
        // reached from the very first page.
        m_ui->widgetRadio->setVisible(m_controlsShown);
        m_ui->widgetYouTubeOption->setVisible(m_controlsShown && !m_searchMode);
        return true;
    } else if (watched == m_ui->radioButtonSearch || watched == m_ui->radioButtonYouTube) {
        if (event->type() == QEvent::Enter) {
            const bool bSearch = watched == m_ui->radioButtonSearch;
            // Enter picks the tip image of the hovered button; Leave hides the tip and clears the
            // image.
            m_ui->labelTooltip->setStyleSheet(
                bSearch ? QStringLiteral("background-image: url(:/Img/OV.png);")
                        : QStringLiteral("background-image: url(:/Img/url_tip.png);"));
            // The label is the tip image's size: 194 wide, 82 or 117 high.
            m_ui->labelTooltip->setFixedSize(194, bSearch ? 82 : 117);
            m_ui->widgetTooltip->show();
        } else if (event->type() == QEvent::Leave) {
            m_ui->widgetTooltip->hide();
            m_ui->labelTooltip->setStyleSheet(QString());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WaitWidget::stopSuggestions()
{
    m_ui->comboBoxCompleter->suggestions()->stopSuggest();
}

void WaitWidget::clearQueryText()
{
    m_ui->comboBoxCompleter->clearText();
}

void WaitWidget::applyModeToQueryBox()
{
    // In address mode the box has no search button and no suggestions.
    m_ui->comboBoxCompleter->setSearchButtonVisible(m_searchMode);
    m_ui->comboBoxCompleter->setSearchPlaceholder(m_searchMode);
    m_ui->comboBoxCompleter->setSuggestionsEnabled(m_searchMode);
}

QString WaitWidget::queryText() const
{
    return m_ui->comboBoxCompleter->currentText();
}
