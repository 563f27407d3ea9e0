#include "app/updaterDlg.h"

#include "app/UpdateCheck.h"
#include "log/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// A download that stalls this long is given up; a slow one goes on.
constexpr int StallTimeoutMsec = 30000;
} // namespace

updaterDlg::updaterDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    VT_SCOPE("updaterDlg::updaterDlg");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    buildForm();
    m_fileName = updaterFileName();
    m_pManager = new QNetworkAccessManager(this);
    m_labelTitle->setText(tr("%1 updater").arg(QCoreApplication::applicationName()));
    show();
}

updaterDlg::~updaterDlg()
{
    VT_SCOPE("updaterDlg::~updaterDlg");
    if (m_pReply) {
        m_pReply->disconnect(this);
        m_pReply->abort();
    }
    delete m_pFile;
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
        "QProgressBar::chunk { background-color: #3d8fd6; }"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    m_titleRow = new QWidget(frame);
    m_titleRow->setFixedHeight(30);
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
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);

    auto *texts = new QVBoxLayout;
    texts->addWidget(labelTop);
    texts->addWidget(labelBottom);
    texts->addWidget(m_progressBar);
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
    VT_SCOPE("updaterDlg::startDownload");
    m_bFailed = false;
    m_nExpectedSize = nExpectedSize;
    m_nReceived = 0;
    m_progressBar->setValue(0);
    delete m_pFile;
    // Created anew and exclusively: a leftover file, or one that someone else
    // placed in the shared temporary folder, is never appended to or run.
    QFile::remove(m_fileName);
    m_pFile = new QFile(m_fileName);
    if (!m_pFile->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QString strReason = QStringLiteral("cannot create %1: %2").arg(m_fileName, m_pFile->errorString());
        fail(strReason);
        // Queued: the caller starts waiting for finished() only after this.
        QMetaObject::invokeMethod(this, &updaterDlg::finished, Qt::QueuedConnection);
        return;
    }

    QNetworkRequest request = UpdateCheck::updaterRequest(strUrl);
    request.setTransferTimeout(StallTimeoutMsec);
    m_pReply = m_pManager->get(request);
    connect(m_pReply, &QNetworkReply::readyRead, this, &updaterDlg::onReadyRead);
    connect(m_pReply, &QNetworkReply::finished, this, &updaterDlg::onFinished);
    show();
}

void updaterDlg::onReadyRead()
{
    VT_SCOPE("updaterDlg::onReadyRead");
    if (!m_pReply || !m_pFile || !m_pFile->isOpen())
        return;
    const QByteArray chunk = m_pReply->readAll();
    if (m_pFile->write(chunk) != chunk.size()) {
        // Stop at once; the finished handler reports it.
        m_pFile->close();
        m_pReply->abort();
        return;
    }
    m_nReceived += chunk.size();
    if (m_nExpectedSize > 0) {
        const int nPercent = int(m_nReceived * 100.0 / m_nExpectedSize);
        if (nPercent >= 0 && nPercent <= 100)
            m_progressBar->setValue(nPercent);
    }
}

void updaterDlg::onFinished()
{
    VT_SCOPE("updaterDlg::onFinished");
    hide();
    onReadyRead();
    const bool bWritten = m_pFile->isOpen() && m_pFile->flush();
    m_pFile->close();

    const QString strError = UpdateCheck::replyError(m_pReply);
    m_pReply->deleteLater();
    m_pReply = nullptr;

    if (!strError.isEmpty())
        fail(strError);
    else if (!bWritten)
        fail(QStringLiteral("cannot write %1").arg(m_fileName));
    else if (m_nReceived == 0)
        fail(QStringLiteral("empty download"));
    else if (m_nExpectedSize > 0 && m_nReceived != m_nExpectedSize)
        fail(QStringLiteral("received %1 bytes, announced %2").arg(m_nReceived).arg(m_nExpectedSize));
    else if (!QFile::setPermissions(m_fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        fail(QStringLiteral("cannot make %1 executable").arg(m_fileName));

    emit finished();
    close();
}

void updaterDlg::fail(const QString &strReason)
{
    VT_LOG << "Check update error: " << strReason;
    m_bFailed = true;
    // Half a program is of no use to anyone; the next start downloads anew.
    QFile::remove(m_fileName);
}

bool updaterDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_titleRow) {
        m_dragger.handleEvent(this, event);
    }
    return QDialog::eventFilter(watched, event);
}
