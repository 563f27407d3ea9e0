// The window's own chrome on a real X display with a tray host: hiding to
// the tray and coming back with a click on the icon, the pop-up beside the
// icon, maximizing with the title bar and dragging the window. Input goes
// through the X server (xdotool), as a user's would.

#include "StateTestEnv.h"

#include "widgets/NotifyToolTip.h"

#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QSizeGrip>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Moves the pointer and lets the server settle. (Waiting with --sync would
// never end when the pointer already stands there.)
QStringList at(const QPoint &global)
{
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
            QStringLiteral("sleep"), QStringLiteral("0.1")};
}

// Presses the left button at from, moves to to and releases.
bool drag(const QPoint &from, const QPoint &to)
{
    return xdotool(at(from) + QStringList{"mousedown", "1"} + at(to) + QStringList{"mouseup", "1"});
}

} // namespace

class TestTray : public QObject
{
    Q_OBJECT
private:
    WindowParts parts() const { return WindowParts(m_window.get()); }
    template <typename T> T *part(const char *name) const
    {
        return m_window->findChild<T *>(QLatin1String(name));
    }
    QSizeGrip *grip() const { return m_window->findChild<QSizeGrip *>(); }
    // The window has no transparent border: maximized, all of it is on the
    // screen.
    QRect maximizedArea() const { return m_window->screen()->availableGeometry(); }
    // A point on the free part of the title bar, right of the caption.
    QPoint freeTitleBar() const
    {
        auto *bar = part<QWidget>("widgetTitleBar");
        return bar->mapToGlobal(QPoint(bar->width() - 30, bar->height() / 2));
    }

    QTemporaryDir m_home;
    std::unique_ptr<WindowMain> m_window;

private slots:
    void initTestCase()
    {
        QVERIFY(isolateWindowTest(m_home));
        // The tray host may still be starting beside the first tests.
        QVERIFY2(QTest::qWaitFor([]() { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000),
                 "these tests need a tray host on the display (trayer)");
        QVERIFY2(xdotool({QStringLiteral("version")}), "these tests need xdotool");
    }

    void init()
    {
        clearStore();
        m_window = std::make_unique<WindowMain>();
        m_window->move(100, 80);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(parts().stateLoaded(), 10000);
    }

    void cleanup() { m_window.reset(); }

    void closeHidesToTrayAndTheIconBringsItBack()
    {
        auto *tray = m_window->findChild<QSystemTrayIcon *>();
        QVERIFY(tray);
        QTRY_VERIFY_WITH_TIMEOUT(tray->geometry().isValid() && !tray->geometry().isEmpty(), 10000);

        part<QToolButton>("toolButtonTitleClose")->click();
        QVERIFY(!m_window->isVisible());

        QVERIFY(xdotool(at(tray->geometry().center()) + QStringList{"click", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isVisible(), 5000);
        QVERIFY(!m_window->isMinimized());
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), 5000);
    }

    void popupStandsBesideTheTrayIcon()
    {
        auto *tray = m_window->findChild<QSystemTrayIcon *>();
        QTRY_VERIFY_WITH_TIMEOUT(tray->geometry().isValid() && !tray->geometry().isEmpty(), 10000);
        const QRect icon = tray->geometry();
        NotifyToolTip *popup = NotifyToolTip::instance();
        popup->showToolTip(NotifyToolTip::TypePlaying, QString(), QStringLiteral("Song"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 2000);

        const QRect shown = popup->geometry();
        QVERIFY2(m_window->screen()->availableGeometry().contains(shown), "the pop-up is fully on the screen");
        // Just above the icon, over its column.
        QVERIFY(shown.top() < icon.top());
        QVERIFY(shown.bottom() >= icon.top() - 20);
        QVERIFY(shown.left() <= icon.center().x() && icon.center().x() <= shown.right());
        popup->hide();
    }

    void maximizeFillsTheScreenAndRestores()
    {
        const QRect normal = m_window->geometry();
        QVERIFY(grip()->isVisible());
        QCOMPARE(m_window->mapToGlobal(grip()->geometry().bottomRight()), m_window->geometry().bottomRight());

        part<QToolButton>("toolButtonTitleMaximize")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_window->geometry(), maximizedArea(), 3000);
        QVERIFY(!grip()->isVisible());

        // Dragging does nothing while maximized by the button.
        QVERIFY(drag(freeTitleBar(), freeTitleBar() + QPoint(60, 40)));
        QTest::qWait(300);
        QCOMPARE(m_window->geometry(), maximizedArea());

        part<QToolButton>("toolButtonTitleMaximize")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_window->geometry(), normal, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(grip()->isVisible(), 3000);
    }

    void doubleClickMaximizesOnTheFreeTitleBarOnly()
    {
        const QRect normal = m_window->geometry();
        auto *caption = part<QLabel>("labelTitleBarCaption");
        QVERIFY(xdotool(at(caption->mapToGlobal(caption->rect().center())) + QStringList{"click", "--repeat", "2", "1"}));
        QTest::qWait(300);
        QCOMPARE(m_window->geometry(), normal);

        QVERIFY(xdotool(at(freeTitleBar()) + QStringList{"click", "--repeat", "2", "1"}));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->geometry(), maximizedArea(), 3000);
    }

    void draggingTheTitleBarMovesTheWindow()
    {
        const QPoint start = m_window->pos();
        QVERIFY(drag(freeTitleBar(), freeTitleBar() + QPoint(70, 45)));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->pos(), start + QPoint(70, 45), 3000);
    }
};

QTEST_MAIN(TestTray)
#include "test_tray.moc"
