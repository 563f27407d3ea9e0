#include "widgets/NotifyToolTip.h"

#include "app/Platform.h"
#include "log/Log.h"
#include "widgets/CustomMsgBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace {
NotifyToolTip *s_instance = nullptr;
QPointer<QSystemTrayIcon> s_trayIcon;

// The pop-up stands this far left of and above the tray icon's corner.
const int kOffsetLeft = 120;
const int kOffsetUp = 119;
const int kWidth = 265;
const int kHeight = 125;
// The right end of the texts, inside the background's face and shadow.
const int kTextRight = 240;

QFont arial(int pointSize, int weight = QFont::Normal)
{
    QFont font(QStringLiteral("Arial"), pointSize, weight);
    return font;
}
} // namespace

NotifyToolTip::NotifyToolTip(QWidget *parent)
    : QFrame(parent)
    , m_pAnimation(new QPropertyAnimation(this, "windowOpacity", this))
    , m_pTimer(new QTimer(this))
    , m_logo(QStringLiteral(":/Img/logo.png"))
    , m_folder(QStringLiteral(":/Img/folder.png"))
{
    VT_SCOPE("NotifyToolTip::NotifyToolTip");
    setupUi();

    // A tool window: no task-bar entry, and showing it never takes the focus
    // from what the user is typing into.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);

    labelLogo->setText(QCoreApplication::applicationName());

    m_pTimer->setObjectName(QStringLiteral("hideTimer"));
    m_pTimer->setInterval(displayTime);
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, &QWidget::hide);

    m_pAnimation->setObjectName(QStringLiteral("fadeAnimation"));
    m_pAnimation->setDuration(displayTime);
    m_pAnimation->setLoopCount(1);
    m_pAnimation->setKeyValueAt(0.0, 0.0);
    m_pAnimation->setKeyValueAt(0.2, 1.0);
    m_pAnimation->setKeyValueAt(0.8, 1.0);
    m_pAnimation->setKeyValueAt(1.0, 0.0);

    labelArtistName->hide();
    labelTrackSize->hide();
}

NotifyToolTip::~NotifyToolTip()
{
    if (s_instance == this)
        s_instance = nullptr;
    s_trayIcon = nullptr;
}

void NotifyToolTip::setupUi()
{
    setObjectName(QStringLiteral("NotifyToolTip"));
    resize(kWidth, kHeight);
    setFixedSize(kWidth, kHeight);
    setWindowTitle(QStringLiteral("NotifyToolTip"));

    labelBg = new QLabel(this);
    labelBg->setObjectName(QStringLiteral("labelBg"));
    labelBg->setGeometry(0, 0, kWidth, kHeight);
    labelBg->setFixedSize(kWidth, kHeight);
    labelBg->setPixmap(QPixmap(QStringLiteral(":/Img/pop-up_window_shadow.png")));
    labelBg->setStyleSheet(QStringLiteral("QLabel#labelTrackSize\n{\n color:#575656;\n}"));

    labelLogo = new QLabel(this);
    labelLogo->setObjectName(QStringLiteral("labelLogo"));
    labelLogo->setFont(arial(12));
    // As tall as the font's lines (a fixed 16 px cut the descenders) and as
    // wide as the pop-up's face allows.
    labelLogo->setGeometry(80, 25, kTextRight - 80, QFontMetrics(labelLogo->font()).height());

    labelIcon = new QLabel(this);
    labelIcon->setObjectName(QStringLiteral("labelIcon"));
    labelIcon->setGeometry(30, 48, 41, 41);
    labelIcon->setPixmap(m_logo);

    verticalLayoutWidget = new QWidget(this);
    verticalLayoutWidget->setObjectName(QStringLiteral("verticalLayoutWidget"));
    verticalLayoutWidget->setGeometry(70, 50, kTextRight - 70, 43);
    verticalLayout = new QVBoxLayout(verticalLayoutWidget);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    labelArtistName = new QLabel(verticalLayoutWidget);
    labelArtistName->setObjectName(QStringLiteral("labelArtistName"));
    labelArtistName->setFont(arial(9, 75));
    labelArtistName->setTextFormat(Qt::PlainText);
    verticalLayout->addWidget(labelArtistName);

    labelTrackName = new QLabel(verticalLayoutWidget);
    labelTrackName->setObjectName(QStringLiteral("labelTrackName"));
    labelTrackName->setFont(arial(8));
    labelTrackName->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    // Titles come from the network: never read them as markup.
    labelTrackName->setTextFormat(Qt::PlainText);
    verticalLayout->addWidget(labelTrackName);

    labelTrackSize = new QLabel(verticalLayoutWidget);
    labelTrackSize->setObjectName(QStringLiteral("labelTrackSize"));
    labelTrackSize->setFont(arial(8));
    labelTrackSize->setMinimumSize(0, 10);
    labelTrackSize->setMaximumSize(QWIDGETSIZE_MAX, 10);
    labelTrackSize->setStyleSheet(QStringLiteral("color:#575656;"));
    labelTrackSize->setTextFormat(Qt::PlainText);
    verticalLayout->addWidget(labelTrackSize);
}

void NotifyToolTip::setElidedText(QLabel *label, const QString &strText, int nWidth)
{
    // A text wider than its place ends in "..." instead of a cut letter; the
    // whole text is the label's tool tip then.
    const QString shown = QFontMetrics(label->font()).elidedText(strText, Qt::ElideRight, nWidth);
    label->setText(shown);
    label->setToolTip(shown == strText ? QString() : strText);
}

NotifyToolTip *NotifyToolTip::instance()
{
    if (!s_instance)
        s_instance = new NotifyToolTip();
    return s_instance;
}

void NotifyToolTip::setTrayIcon(QSystemTrayIcon *trayIcon)
{
    s_trayIcon = trayIcon;
}

void NotifyToolTip::placeAtTrayIcon()
{
    if (!s_trayIcon)
        return;
    const QRect icon = s_trayIcon->geometry();
    if (!icon.isValid())
        return;
    QPoint pos = icon.topLeft() - QPoint(kOffsetLeft, kOffsetUp);
    // A tray at the top or left edge of the screen would put the pop-up out
    // of sight; keep it on the screen that shows the icon.
    QScreen *screen = QGuiApplication::screenAt(icon.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        pos.setX(qBound(area.left(), pos.x(), qMax(area.left(), area.right() + 1 - width())));
        pos.setY(qBound(area.top(), pos.y(), qMax(area.top(), area.bottom() + 1 - height())));
    }
    move(pos);
}

void NotifyToolTip::showToolTip(NotifyToolTip::TypeNotify typeTooltip, QString strArtist, QString strTitle,
                                QString strSize, QString sPath)
{
    VT_SCOPE("NotifyToolTip::showToolTip");
    Q_UNUSED(strArtist)
    Q_UNUSED(strSize)
    m_pAnimation->stop();
    m_path = sPath;
    placeAtTrayIcon();

    switch (typeTooltip) {
    case TypePlaying:
        labelLogo->setText(QCoreApplication::applicationName());
        labelIcon->setPixmap(m_logo);
        break;
    case TypeDownloaded:
        labelLogo->setText(tr("Downloads"));
        labelIcon->setPixmap(m_folder);
        break;
    default:
        return;
    }
    setElidedText(labelLogo, labelLogo->text(), labelLogo->width());
    // The layout gives the title the whole width of its column.
    setElidedText(labelTrackName, strTitle, verticalLayoutWidget->width());

    show();
    m_pTimer->start();
    m_pAnimation->start();
}

void NotifyToolTip::showToolTip(NotifyToolTip::TypeNotify typeTooltip, QString strArtist, QString strTitle,
                                QString strSize)
{
    showToolTip(typeTooltip, strArtist, strTitle, strSize, QString());
}

void NotifyToolTip::browse()
{
    VT_SCOPE("NotifyToolTip::browse");
    const QString path = QDir::toNativeSeparators(m_path);
    if (!m_path.isEmpty() && QFileInfo::exists(m_path)) {
        Platform::showInFolder(m_path);
        return;
    }
    VT_LOG << "File not found: " << path;
    CustomMsgBox box(CustomMsgBox::Error, this);
    box.setText(tr("Can not find file: \n %1").arg(path));
    box.exec();
}

void NotifyToolTip::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a download pop-up names a file; a playing pop-up ignores clicks.
    if (!m_path.isNull())
        browse();
    event->accept();
}
