/*
 * Builds the collapsible downloads panel by hand and animates its height between the collapsed and
 * expanded values. Four property animations move the panel's own minimum and maximum height in
 * pairs. setView stops the opposite pair, starts its own, and emits resizing for the area below
 * the top line. A single-shot timer the length of the animation then emits changingView once the
 * motion is over. The caption label and the hide button both toggle through
 * on_pushButtonHide_clicked, and addTabDownloads places the tab between the top line and the
 * bottom border.
 */
#include "downloads/widgetDownloads.h"

#include "log/Log.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Each button uses three resource images, one per state: for example "hide" gives hide.png,
// hide_hover.png and hide_pressed.png.
QString buttonStyle(const QString &name)
{
    return QStringLiteral("QPushButton { border-image: url(:/Img/%1.png); }\n"
                          "QPushButton:hover { border-image: url(:/Img/%1_hover.png); }\n"
                          "QPushButton:pressed { border-image: url(:/Img/%1_pressed.png); }")
        .arg(name);
}
} // namespace

widgetDownloads::widgetDownloads(QWidget *parent)
    : QWidget(parent)
    , m_pUpdateTimer(new QTimer(this))
{
    VT_SCOPE("widgetDownloads::widgetDownloads");
    setupUi();
    // The label is not a button, so this filter turns a release on it into the same toggle as the
    // button and underlines it while hovered.
    labelArea->installEventFilter(this);

    // Each direction animates minimumHeight and maximumHeight together, because the fixed height
    // set below pins both, and moving one alone would be held back by the other.
    m_collapseMin = makeAnimation("minimumHeight", expandedHeight, collapsedHeight);
    m_collapseMax = makeAnimation("maximumHeight", expandedHeight, collapsedHeight);
    m_expandMin = makeAnimation("minimumHeight", collapsedHeight, expandedHeight);
    m_expandMax = makeAnimation("maximumHeight", collapsedHeight, expandedHeight);

    // The timer is single-shot so that changingView fires once per toggle, after the animation has
    // had its full time to run.
    m_pUpdateTimer->setSingleShot(true);
    connect(m_pUpdateTimer, &QTimer::timeout, this, &widgetDownloads::updateList);

    // The panel starts expanded, which matches the initial value of m_view.
    setFixedHeight(expandedHeight);
    setSizeIncrement(0, 6);
}

widgetDownloads::~widgetDownloads()
{
    VT_SCOPE("widgetDownloads::~widgetDownloads");
}

void widgetDownloads::setupUi()
{
    setWindowTitle(QStringLiteral("Form"));
    resize(422, 231);
    setStyleSheet(QStringLiteral(
        "#widgetBottom { border-bottom: 2px solid qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 #919191, stop:1 #b8b8b8); }\n"
        "#widgetTopLine { background: #dddddd;"
        " border-top: 2px solid qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #919191, stop:1 #b8b8b8);"
        " border-bottom: 1px solid #d5d5d5; }\n"
        "#labelArea { font: bold 12px \"Arial\"; color: #5e5e5e; }\n"
        "#labelArea:hover { text-decoration: underline; }"));

    // This container is not in a layout on the panel, so resizeEvent sizes it to fill the panel by
    // hand.
    verticalLayoutWidget = new QWidget(this);
    verticalLayoutWidget->setObjectName(QStringLiteral("verticalLayoutWidget"));
    verticalLayout = new QVBoxLayout(verticalLayoutWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    widgetTopLine = new QWidget(verticalLayoutWidget);
    widgetTopLine->setObjectName(QStringLiteral("widgetTopLine"));
    widgetTopLine->setAttribute(Qt::WA_StyledBackground);
    // The top line is pinned to the collapsed height, so it is all that stays visible when the
    // panel is collapsed.
    widgetTopLine->setMinimumHeight(collapsedHeight);
    widgetTopLine->setMaximumHeight(collapsedHeight);
    auto *horizontalLayout = new QHBoxLayout(widgetTopLine);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    labelArea = new QLabel(tr("Downloads Area"), widgetTopLine);
    labelArea->setObjectName(QStringLiteral("labelArea"));
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    labelArea->setFont(font);
    labelArea->setCursor(Qt::PointingHandCursor);
    labelArea->setMouseTracking(true);
    labelArea->setAttribute(Qt::WA_Hover);

    pushButtonHide = new QPushButton(widgetTopLine);
    pushButtonHide->setObjectName(QStringLiteral("pushButtonHide"));
    pushButtonHide->setFixedSize(9, 12);
    pushButtonHide->setFocusPolicy(Qt::NoFocus);
    // The panel starts with the "hide" images, which match the expanded state.
    setButtonImages(true);

    horizontalLayout->addItem(new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout->addWidget(labelArea);
    horizontalLayout->addItem(new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout->addWidget(pushButtonHide);
    horizontalLayout->addSpacing(6);
    verticalLayout->addWidget(widgetTopLine);

    widgetBottom = new QWidget(verticalLayoutWidget);
    widgetBottom->setObjectName(QStringLiteral("widgetBottom"));
    widgetBottom->setAttribute(Qt::WA_StyledBackground);
    // The bottom border stays hidden until addTabDownloads places it below the tab.
    widgetBottom->setFixedHeight(2);
    widgetBottom->hide();

    // This links the clicked signal of pushButtonHide to on_pushButtonHide_clicked by object name,
    // so renaming either one silently breaks the button.
    QMetaObject::connectSlotsByName(this);
}

QPropertyAnimation *widgetDownloads::makeAnimation(const char *property, int from, int to)
{
    // Each animation drives a property of this panel itself and is owned by it.
    auto *animation = new QPropertyAnimation(this, property, this);
    animation->setDuration(animationMs);
    animation->setLoopCount(1);
    animation->setStartValue(from);
    animation->setEndValue(to);
    return animation;
}

void widgetDownloads::setButtonImages(bool bExpanded)
{
    pushButtonHide->setStyleSheet(buttonStyle(bExpanded ? QStringLiteral("hide") : QStringLiteral("open")));
}

void widgetDownloads::addTabDownloads(QWidget *pTab)
{
    VT_SCOPE("widgetDownloads::addTabDownloads");
    // The tab goes below the top line, and the bottom border is then added after it so the border
    // sits last.
    verticalLayout->addWidget(pTab);
    widgetBottom->show();
    verticalLayout->addWidget(widgetBottom);
}

void widgetDownloads::setView(bool bSetVisible)
{
    VT_SCOPE("widgetDownloads::setView");
    // The images are updated even when the state does not change, so the button always shows the
    // requested state.
    setButtonImages(bSetVisible);
    // A call with the current state starts no animation and emits nothing.
    if (m_view != bSetVisible) {
        m_view = bSetVisible;
        if (bSetVisible) {
            // The opposite pair is stopped first so two animations never fight over the same
            // property halfway through.
            m_collapseMax->stop();
            m_collapseMin->stop();
            m_expandMax->start();
            m_expandMin->start();
        } else {
            m_expandMax->stop();
            m_expandMin->stop();
            // The minimum goes down before the maximum in every frame, so the
            // maximum can always pull the height down with it.
            m_collapseMin->start();
            m_collapseMax->start();
        }
        // This uses the height before the animation moves it: collapsing from 180 emits 180 - 18 =
        // 162.
        emit resizing(QSize(width(), height() - collapsedHeight));
        // changingView waits animationMs (300 ms), so listeners see the final height.
        m_pUpdateTimer->start(animationMs);
    }
    // The requested state is kept equal to the actual one, so the next click toggles from the
    // current state even after an outside call to setView.
    m_requestedView = m_view;
}

void widgetDownloads::on_pushButtonHide_clicked()
{
    VT_SCOPE("widgetDownloads::on_pushButtonHide_clicked");
    // The toggle flips the requested state, not the current one.
    m_requestedView = !m_requestedView;
    setView(m_requestedView);
}

void widgetDownloads::updateList()
{
    emit changingView(m_view);
}

void widgetDownloads::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // This keeps the inner container filling the whole panel while the animation changes its
    // height.
    verticalLayoutWidget->setFixedSize(event->size());
    // This reports the space below the top line; for example, a height of 100 during the animation
    // emits 82.
    emit resizing(QSize(event->size().width(), event->size().height() - collapsedHeight));
}

bool widgetDownloads::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == labelArea) {
        switch (event->type()) {
        // A release of any mouse button on the label toggles the panel, just as the button does.
        case QEvent::MouseButtonRelease:
            on_pushButtonHide_clicked();
            break;
        case QEvent::HoverEnter: {
            QFont font = labelArea->font();
            font.setUnderline(true);
            labelArea->setFont(font);
            break;
        }
        case QEvent::HoverLeave: {
            QFont font = labelArea->font();
            font.setUnderline(false);
            labelArea->setFont(font);
            break;
        }
        default:
            break;
        }
    }
    // The event is passed on rather than consumed, so the label still receives it.
    return QWidget::eventFilter(watched, event);
}
