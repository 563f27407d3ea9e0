/*
 * Builds a frameless message box in code, with a title row the user can drag, an icon beside a
 * plain-text message, and one OK button. The constructor builds the widgets, clamps the type and
 * has fillFromType choose the title, text and icon; that ends in setText, which fixes the box's
 * width to the text. A static count, raised in the constructor and lowered in the destructor, lets
 * showMessage decline to open a box while another one exists. OK and the close button only hide
 * the box, and hiding it ends exec().
 */
#include "widgets/CustomMsgBox.h"

#include "log/Log.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

int CustomMsgBox::s_liveBoxes = 0;

namespace {

// Selectors match the object names set in setupUi; renaming a widget there drops its styling.
const char kStyle[] = R"(
QFrame#frameMsgBox {
    background-color: #f4f4f4;
    border: 1px solid #3a3f47;
    border-radius: 6px;
}
QWidget#widgetMsgTitle {
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3a3f47, stop:1 #2b2f36);
    border-top-left-radius: 5px;
    border-top-right-radius: 5px;
}
QLabel#titleTextLabel { color: white; font: bold 10pt "Arial"; }
QPushButton#closeButton {
    border-image: url(:/Img/close.png);
    min-width: 14px; max-width: 14px; min-height: 14px; max-height: 14px;
}
QPushButton#closeButton:hover { border-image: url(:/Img/close_hover.png); }
QPushButton#closeButton:pressed { border-image: url(:/Img/close_pressed.png); }
QLabel#msgTextLabel { color: #3c3c3c; }
QPushButton#somePushButton {
    border-image: url(:/Img/blue_button.png);
    color: white;
}
QPushButton#somePushButton:hover { border-image: url(:/Img/blue_button_hover.png); }
QPushButton#somePushButton:pressed { border-image: url(:/Img/blue_button_pressed.png); }
)";

} // namespace

CustomMsgBox::CustomMsgBox(int nType, QWidget *parent)
    : QDialog(parent)
{
    VT_SCOPE("CustomMsgBox::CustomMsgBox");
    // This must run first, because the connects and fillFromType below use the member pointers
    // that setupUi fills.
    setupUi();

    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_StyledBackground);
    // With no system title bar, the box moves only through the title row's event filter and
    // m_dragger.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);

    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::hide);
    m_titleRow->installEventFilter(this);
    // This links on_somePushButton_clicked to the button named "somePushButton"; it depends on
    // that object name and needs setupUi to have run.
    QMetaObject::connectSlotsByName(this);

    // Values outside 0..3 fall back to About; for example 7 or -1 both show the About contents.
    m_type = (nType >= About && nType <= Error) ? nType : int(About);
    fillFromType();

    ++s_liveBoxes;
}

CustomMsgBox::~CustomMsgBox()
{
    VT_SCOPE("CustomMsgBox::~CustomMsgBox");
    --s_liveBoxes;
}

void CustomMsgBox::setupUi()
{
    setObjectName(QStringLiteral("CustomMsgBox"));
    // These bounds hold only until setText, because its setFixedWidth sets both minimum and
    // maximum width.
    resize(332, 202);
    setMinimumSize(332, 202);
    setMaximumSize(500, 300);
    setStyleSheet(QLatin1String(kStyle));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frameMsgBox"));
    outer->addWidget(frame);

    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    m_titleRow = new QWidget(frame);
    m_titleRow->setObjectName(QStringLiteral("widgetMsgTitle"));
    m_titleRow->setFixedHeight(30);
    auto *titleLayout = new QHBoxLayout(m_titleRow);
    titleLayout->setContentsMargins(8, 0, 8, 0);
    m_titleIconLabel = new QLabel(m_titleRow);
    m_titleIconLabel->setObjectName(QStringLiteral("titleIconlabel"));
    m_titleIconLabel->setFixedSize(16, 18);
    m_titleIconLabel->setPixmap(QPixmap(QStringLiteral(":/Img/OV_icon.png")));
    // Placeholder text; fillFromType replaces it before the box is shown.
    m_titleTextLabel = new QLabel(QStringLiteral("Brisklane omg"), m_titleRow);
    m_titleTextLabel->setObjectName(QStringLiteral("titleTextLabel"));
    m_closeButton = new QPushButton(m_titleRow);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    titleLayout->addWidget(m_titleIconLabel);
    titleLayout->addWidget(m_titleTextLabel, 1);
    titleLayout->addWidget(m_closeButton);
    column->addWidget(m_titleRow);

    auto *infoRow = new QWidget(frame);
    infoRow->setObjectName(QStringLiteral("widgetMsgInfo"));
    auto *infoLayout = new QHBoxLayout(infoRow);
    infoLayout->setContentsMargins(16, 12, 16, 4);
    infoLayout->setSpacing(12);
    m_labelIcon = new QLabel(infoRow);
    m_labelIcon->setObjectName(QStringLiteral("labelIcon"));
    // Fixed, so the width rule of setText() does not depend on layout timing.
    m_labelIcon->setFixedSize(64, 64);
    m_labelIcon->setAlignment(Qt::AlignCenter);
    m_msgTextLabel = new QLabel(QStringLiteral("TextLabel"), infoRow);
    m_msgTextLabel->setObjectName(QStringLiteral("msgTextLabel"));
    m_msgTextLabel->setFont(QFont(QStringLiteral("Arial"), 10));
    // Messages are shown as plain text and are never read as markup.
    m_msgTextLabel->setTextFormat(Qt::PlainText);
    infoLayout->addWidget(m_labelIcon, 0, Qt::AlignTop);
    infoLayout->addWidget(m_msgTextLabel, 1);
    column->addWidget(infoRow, 1);

    auto *buttonRow = new QWidget(frame);
    buttonRow->setObjectName(QStringLiteral("widgetMsgButtons"));
    buttonRow->setFixedHeight(60);
    auto *buttonLayout = new QHBoxLayout(buttonRow);
    m_somePushButton = new QPushButton(QStringLiteral("OK"), buttonRow);
    m_somePushButton->setObjectName(QStringLiteral("somePushButton"));
    m_somePushButton->setMinimumSize(84, 29);
    m_somePushButton->setMaximumSize(113, 31);
    QFont buttonFont(QStringLiteral("Arial"));
    buttonFont.setBold(true);
    m_somePushButton->setFont(buttonFont);
    // As the default button, it takes Enter.
    m_somePushButton->setDefault(true);
    buttonLayout->addStretch();
    buttonLayout->addWidget(m_somePushButton);
    buttonLayout->addStretch();
    column->addWidget(buttonRow);
}

void CustomMsgBox::fillFromType()
{
    QString title, message, icon;
    switch (m_type) {
    case Warning:
        title = tr("Warning");
        message = tr("Warning text");
        icon = QStringLiteral(":/Img/alert.png");
        break;
    case Successful:
        title = tr("Successful");
        message = tr("SUCCESSFUL text");
        icon = QStringLiteral(":/Img/ok.png");
        break;
    case Error:
        title = tr("Error");
        message = tr("Error text");
        icon = QStringLiteral(":/Img/Error.png");
        break;
    default:
        title = tr("About");
        message = tr("%1 %2\nFind music, listen to it and save it.\n(c) %3")
                      .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
                           QCoreApplication::organizationName());
        icon = QStringLiteral(":/Img/logo.png");
        break;
    }
    m_titleTextLabel->setText(title);
    setWindowTitle(title);
    m_somePushButton->setText(tr("OK"));
    m_labelIcon->setPixmap(QPixmap(icon));
    // Called last, once the icon is set, so the width rule in setText sees the final contents.
    setText(message);
}

void CustomMsgBox::setText(const QString &strText)
{
    m_msgTextLabel->setText(strText);
    const QFontMetrics metrics(m_msgTextLabel->font());
    int widest = 0;
    for (const QString &line : strText.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    // Example: a 64 px icon plus a widest line of 200 px plus 75 gives 339 px. A very wide text
    // can pass the 500 px maximum, and a short one can fall under 332.
    setFixedWidth(m_labelIcon->width() + widest + 75);
}

QString CustomMsgBox::text() const
{
    return m_msgTextLabel->text();
}

bool CustomMsgBox::exists()
{
    return s_liveBoxes > 0;
}

void CustomMsgBox::showMessage(int nType, QWidget *parent)
{
    VT_SCOPE("CustomMsgBox::showMessage");
    // The call returns silently, so the caller gets no box and no indication that one was skipped.
    if (exists())
        return;
    // The box lives on the stack; when it is destroyed on return, s_liveBoxes drops again.
    CustomMsgBox box(nType, parent);
    box.exec();
}

void CustomMsgBox::on_somePushButton_clicked()
{
    hide();
}

bool CustomMsgBox::eventFilter(QObject *watched, QEvent *event)
{
    // Only the title row's events drag the box, and every event still goes on to QDialog's
    // handling.
    if (watched == m_titleRow)
        m_dragger.handleEvent(this, event);
    return QDialog::eventFilter(watched, event);
}
