// The window's own chrome: the header built from the menu bar (menus, title
// bar, player row and window buttons), dragging, maximize and minimize, the
// size grip, hiding to the tray and the tray icon.

#include "mainwindow/WindowMain.h"

#include "log/Log.h"
#include "mainwindow/WindowMainForm.h"
#include "tabs/CompleterComboBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QSizeGrip>
#include <QToolButton>
#include <QWindow>
#include <QWindowStateChangeEvent>

// ---- Tray icon ----

void WindowMain::initSystemTrayIcon()
{
    VT_SCOPE("WindowMain::initSystemTrayIcon");
    m_pTrayIcon = new QSystemTrayIcon(this);
    m_pTrayIcon->setContextMenu(m_pTrayMenu);
    m_pTrayIcon->setIcon(windowIcon());
    m_pTrayIcon->setToolTip(QCoreApplication::applicationName());
    connect(m_pTrayIcon, &QSystemTrayIcon::activated, this, &WindowMain::onSystemTrayIconActivated);
    m_pTrayIcon->show();
    NotifyToolTip::setTrayIcon(m_pTrayIcon);
    // The window hides into the tray and dialogs come and go while it is
    // hidden; only Exit ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
}

void WindowMain::onSystemTrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    VT_SCOPE("WindowMain::onSystemTrayIconActivated");
    if (reason != QSystemTrayIcon::Trigger)
        return;
    show();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

// ---- Header ----

void WindowMain::initTitleBar()
{
    VT_SCOPE("WindowMain::initTitleBar");
    QMenuBar *bar = m_ui->menuBar;
    // The four menus' natural size: they keep the top-left corner.
    m_menuBarSizeHint = bar->sizeHint();

    m_ui->widgetTitleBar->setParent(bar);
    m_ui->widgetMain->setParent(bar);
    bar->setCornerWidget(m_ui->widgetTitleButtons, Qt::TopRightCorner);
    m_ui->widgetTitleButtons->adjustSize();
    // The buttons stand over the whole header; fixing the height keeps the
    // menu bar's own placement of its corner widget from shrinking them.
    const int headerHeight = m_menuBarSizeHint.height() + m_ui->widgetMain->sizeHint().height();
    m_ui->widgetTitleButtons->setFixedHeight(headerHeight);
    bar->setFixedHeight(headerHeight);
    m_ui->widgetTitleBar->show();
    m_ui->widgetMain->show();

    bar->installEventFilter(this);
    m_ui->labelTitleBarCaption->installEventFilter(this);
    m_ui->widgetTitleBar->installEventFilter(this);
    m_ui->comboBoxSearch->installEventFilter(this);

    m_ui->labelTitleBarCaption->setText(
        QStringLiteral("<table><tr><td align=\"right\"><img src=\":/Img/OV_icon.png\"/></td>"
                       "<td valign=\"middle\"><span style=\"font-weight:600;\">&nbsp;%1</span></td></tr></table>")
            .arg(QCoreApplication::applicationName().toHtmlEscaped()));
}

bool WindowMain::eventFilter(QObject *watched, QEvent *event)
{
    QMenuBar *bar = m_ui ? m_ui->menuBar : nullptr;
    if (!bar)
        return QMainWindow::eventFilter(watched, event);

    if (watched == bar) {
        const QSize hint = m_menuBarSizeHint;
        QWidget *buttons = m_ui->widgetTitleButtons;
        const int buttonsWidth = buttons->width();
        m_ui->widgetTitleBar->setGeometry(hint.width(), 0, qMax(0, bar->width() - hint.width() - buttonsWidth),
                                          hint.height());
        m_ui->widgetMain->setGeometry(0, hint.height(), qMax(0, bar->width() - buttonsWidth),
                                      qMax(0, bar->height() - hint.height()));
        buttons->resize(buttonsWidth, hint.height() + m_ui->widgetMain->height());
    }

    if (watched == m_ui->widgetTitleBar || watched == m_ui->labelTitleBarCaption) {
        // A maximized window stays where it is.
        if (event->type() != QEvent::MouseButtonPress || !m_bMaximized)
            m_dragger.handleEvent(this, event);
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            // Only the free part of the title bar maximizes. The caption label
            // does not take the click itself, so it is kept from reaching the
            // title bar behind it.
            if (watched == m_ui->labelTitleBarCaption)
                return true;
            VT_LOG << "Window maximize";
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                m_ui->toolButtonTitleMaximize->click();
            break;
        default:
            break;
        }
    }

    // The wheel would step through the search history and replace the text.
    if (watched == m_ui->comboBoxSearch && event->type() == QEvent::Wheel)
        return true;

    if (watched == this && event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates oldState = static_cast<QWindowStateChangeEvent *>(event)->oldState();
        VT_LOG << "STATE :" << int(windowState());
        VT_LOG << "OLD STATE :" << int(oldState);
        if ((oldState & ~Qt::WindowMinimized) == windowState()) {
            // Back from minimized: a translucent window may come back blank.
            VT_LOG << "REPAINT NEED";
            repaint();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Window buttons and events ----

void WindowMain::on_toolButtonTitleClose_clicked()
{
    VT_SCOPE("WindowMain::on_toolButtonTitleClose_clicked");
    close();
}

void WindowMain::closeEvent(QCloseEvent *event)
{
    VT_SCOPE("WindowMain::closeEvent");
    // The session is ending: the state was saved on the session's request,
    // and refusing to close would cancel the user's logout.
    if (qApp->isSavingSession()) {
        event->accept();
        return;
    }
    event->ignore();
    setWindowState((windowState() | Qt::WindowMinimized) & ~Qt::WindowActive);
    // Without a tray there is no icon to bring a hidden window back: it stays
    // minimized in the task bar instead.
    if (QSystemTrayIcon::isSystemTrayAvailable() && m_pTrayIcon && m_pTrayIcon->isVisible())
        hide();
}

void WindowMain::on_toolButtonTitleMaximize_clicked()
{
    VT_SCOPE("WindowMain::on_toolButtonTitleMaximize_clicked");
    if (m_bMaximized) {
        m_bMaximized = false;
        setGeometry(m_savedGeometry);
        return;
    }
    m_bMaximized = true;
    m_savedGeometry = geometry();
    QScreen *screen = windowHandle() ? windowHandle()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The window has no transparent border to hide beyond the screen's
    // edges: maximized, it takes exactly the free area, so nothing of its
    // content falls off.
    setGeometry(screen->availableGeometry());
}

void WindowMain::on_toolButtonTitleRestore_clicked()
{
    VT_SCOPE("WindowMain::on_toolButtonTitleRestore_clicked");
    setWindowState(windowState() | Qt::WindowMinimized);
}

void WindowMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (!m_pSizeGrip)
        return;
    if (m_pSizeGrip->size() != m_pSizeGrip->sizeHint())
        m_pSizeGrip->resize(m_pSizeGrip->sizeHint());
    m_pSizeGrip->move(width() - m_pSizeGrip->width(), height() - m_pSizeGrip->height());
    m_pSizeGrip->setVisible(!m_bMaximized);
    m_pSizeGrip->raise();
}
