/*
 * Shows a frameless, always-on-top window that runs one UpdaterDownload into a fixed temporary
 * file and mirrors its state. progressChanged drives a 0–100 bar, Cancel calls the download's
 * cancel(), and finished hides the window and re-emits finished(). The constructor builds the form
 * and shows it at once. startDownload() can be called again after an end, since it resets the bar
 * and the button that onFinished() left. Results are read back through failed(), cancelled(),
 * received() and fileName(), which pass straight through to the download.
 */
#include "app/updaterDlg.h"

#include "app/UpdateSignature.h"
#include "log/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

updaterDlg::updaterDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    VT_SCOPE("updaterDlg::updaterDlg");
    // Translucent so the rounded frame's corners stay clear around it; shown without activation so
    // it does not take focus from the active window.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    buildForm();
    // Fixed for the dialog's life, so every download it starts writes to the same path.
    m_fileName = updaterFileName();
    connect(&m_download, &UpdaterDownload::progressChanged, this, &updaterDlg::onProgress);
    connect(&m_download, &UpdaterDownload::finished, this, &updaterDlg::onFinished);
    connect(m_buttonCancel, &QPushButton::clicked, &m_download, &UpdaterDownload::cancel);
    m_labelTitle->setText(tr("%1 updater").arg(QCoreApplication::applicationName()));
    // Frameless, but named for task lists and window tools.
    setWindowTitle(m_labelTitle->text());
    show();
}

updaterDlg::~updaterDlg()
{
    VT_SCOPE("updaterDlg::~updaterDlg");
}

QString updaterDlg::updaterFileName()
{
    return QDir::tempPath() + QStringLiteral("/%1_updater").arg(QCoreApplication::applicationName());
}

void updaterDlg::buildForm()
{
    setWindowIcon(QIcon(QStringLiteral(":/Img/Orvane.png")));
    setFixedSize(330, 167);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frameUpdater"));
    frame->setStyleSheet(QStringLiteral(
        "#frameUpdater { background-color: rgba(32, 36, 44, 235); border: 1px solid #5a6475; border-radius: 6px; }"
        "QLabel { color: #e8ecf2; }"
        "QProgressBar { border: 1px solid #5a6475; border-radius: 3px; background: #1b1e25; max-height: 10px; }"
        "QProgressBar::chunk { background-color: #3d8fd6; }"
        "QPushButton { color: #e8ecf2; background: #2c323d; border: 1px solid #5a6475; border-radius: 3px;"
        " padding: 2px 10px; }"
        "QPushButton:hover { background: #3a4250; }"));
    // No margins, so the styled frame fills the whole dialog.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    m_titleRow = new QWidget(frame);
    m_titleRow->setFixedHeight(30);
    // The frameless window has no system title bar; this row's events are filtered and handed to
    // the dragger in eventFilter().
    m_titleRow->installEventFilter(this);
    auto *titleLayout = new QHBoxLayout(m_titleRow);
    titleLayout->setContentsMargins(8, 0, 8, 0);
    auto *icon = new QLabel(m_titleRow);
    icon->setPixmap(QPixmap(QStringLiteral(":/Img/OV_icon.png")).scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_labelTitle = new QLabel(tr("Brisklane zomg Updater"), m_titleRow);
    m_labelTitle->setStyleSheet(QStringLiteral("font-weight: bold;"));
    titleLayout->addWidget(icon);
    titleLayout->addWidget(m_labelTitle, 1);

    auto *image = new QLabel(frame);
    image->setFixedSize(74, 78);
    image->setPixmap(QPixmap(QStringLiteral(":/Img/updates.png")).scaled(74, 78, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto *labelTop = new QLabel(tr("Wait while update being"), frame);
    labelTop->setAlignment(Qt::AlignCenter);
    labelTop->setStyleSheet(QStringLiteral("margin-top:10px;"));
    auto *labelBottom = new QLabel(tr("downloaded and installed..."), frame);
    labelBottom->setAlignment(Qt::AlignCenter);
    labelBottom->setStyleSheet(QStringLiteral("margin-bottom:10px;"));
    m_progressBar = new QProgressBar(frame);
    // The range 0–100 matches the percentages onProgress() computes.
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    // Ends the download and goes on with the normal start.
    m_buttonCancel = new QPushButton(tr("Cancel"), frame);
    m_buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    m_buttonCancel->setCursor(Qt::PointingHandCursor);

    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progressBar, 1);
    progressRow->addWidget(m_buttonCancel);
    auto *texts = new QVBoxLayout;
    texts->addWidget(labelTop);
    texts->addWidget(labelBottom);
    texts->addLayout(progressRow);
    auto *body = new QHBoxLayout;
    body->setContentsMargins(10, 0, 14, 10);
    body->addWidget(image);
    body->addLayout(texts, 1);
    auto *main = new QVBoxLayout(frame);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(m_titleRow);
    main->addLayout(body, 1);
}

int updaterDlg::progress() const
{
    return m_progressBar->value();
}

void updaterDlg::startDownload(const QString &strUrl, qint64 nExpectedSize)
{
    // Per the Limits declaration, the total time grows with nExpectedSize at MinBytesPerSecond but
    // never drops below MinTotalMs.
    startDownload(strUrl, nExpectedSize, UpdaterDownload::Limits::forSize(nExpectedSize));
}

void updaterDlg::startDownload(const QString &strUrl, qint64 nExpectedSize, const UpdaterDownload::Limits &limits)
{
    VT_SCOPE("updaterDlg::startDownload");
    // Reset because a previous run left the bar where it stopped and onFinished() disabled the
    // button; show() again undoes its hide().
    m_progressBar->setValue(0);
    m_buttonCancel->setEnabled(true);
    m_download.start(strUrl, nExpectedSize, m_fileName, limits, UpdateSignature::trustedKeys());
    show();
}

void updaterDlg::onProgress(qint64 nReceived, qint64 nExpected)
{
    // An unknown or zero size gives no percentage and avoids a division by zero.
    if (nExpected <= 0)
        return;
    // Computed in double so the product cannot overflow; e.g. 5242880 of 20971520 bytes gives 25.
    // Values outside 0–100 leave the bar as it was.
    const int nPercent = int(nReceived * 100.0 / nExpected);
    if (nPercent >= 0 && nPercent <= 100)
        m_progressBar->setValue(nPercent);
}

void updaterDlg::onFinished()
{
    VT_SCOPE("updaterDlg::onFinished");
    // Hidden and the button disabled before finished() goes out, so listeners act on an ended
    // dialog; with no delete-on-close attribute set, close() leaves the object and its results
    // readable.
    hide();
    m_buttonCancel->setEnabled(false);
    emit finished();
    close();
}

bool updaterDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_titleRow) {
        // The event is only observed, not consumed: the base class still decides, so the row
        // receives it too.
        m_dragger.handleEvent(this, event);
    }
    return QDialog::eventFilter(watched, event);
}
