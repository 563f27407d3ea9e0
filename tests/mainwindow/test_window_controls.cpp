// The window's controls beyond the mouse: Return, Enter, Space, Esc and
// Ctrl+Q, the tray menu's entries, and the window's place across runs.
#include "tests/mainwindow/WaitingSearchPlugin.h"
#include "tests/state/StateTestEnv.h"

#include "tabs/CompleterComboBox.h"
#include "tabs/WaitWidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QtTest>

#include <memory>

class TestWindowControls : public QObject
{
    Q_OBJECT
private:
    WindowParts parts() const { return WindowParts(m_window.get()); }
    TabSearch *tab() const { return qobject_cast<TabSearch *>(parts().tabs()->currentWidget()); }
    QLineEdit *searchText() const
    {
        return m_window->findChild<CompleterComboBox *>(QStringLiteral("comboBoxSearch"))->lineEdit();
    }

    std::unique_ptr<WindowMain> newWindow()
    {
        auto window = std::make_unique<WindowMain>(QList<SearchPluginFactory>{&WaitingSearchPlugin::create});
        window->show();
        if (!QTest::qWaitForWindowActive(window.get()))
            return nullptr;
        return window;
    }

    // Rows as a search would list them; their addresses lead nowhere, and
    // nothing here needs them to play.
    void addRows(int nCount)
    {
        for (int i = 0; i < nCount; ++i)
            tab()->recordFound(QString(), QStringLiteral("Row %1").arg(i), 60, QStringLiteral("http://127.0.0.1:9/%1").arg(i),
                               QStringLiteral("rowTrack%1").arg(i, 3, 10, QLatin1Char('0')));
    }

    static QString playedTitle(const QSignalSpy &plays, int i) { return plays.at(i).at(1).toString(); }

    QAction *trayEntry(const QString &text) const
    {
        auto *tray = m_window->findChild<QSystemTrayIcon *>();
        for (QAction *action : tray->contextMenu()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    QTemporaryDir m_home;
    std::unique_ptr<WindowMain> m_window;

private slots:
    void initTestCase() { QVERIFY(isolateWindowTest(m_home)); }

    void init()
    {
        clearStore();
        m_window = newWindow();
        QVERIFY(m_window);
        QTRY_VERIFY_WITH_TIMEOUT(parts().stateLoaded(), 10000);
    }

    void cleanup() { m_window.reset(); }

    // Return and Enter on the list play the first selected row in the
    // list's order; in the search field they search instead.
    void returnPlaysTheFirstSelectedRow_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }

    void returnPlaysTheFirstSelectedRow()
    {
        QFETCH(int, key);
        addRows(4);
        QSignalSpy plays(tab(), &Tab::play);
        tab()->setCurrentItem(tab()->topLevelItem(3));
        tab()->topLevelItem(2)->setSelected(true);
        tab()->topLevelItem(1)->setSelected(true);
        tab()->topLevelItem(3)->setSelected(false);
        tab()->setFocus();
        QTest::keyClick(tab(), Qt::Key(key));
        QCOMPARE(plays.count(), 1);
        QCOMPARE(playedTitle(plays, 0), QStringLiteral("Row 1"));

        searchText()->setFocus();
        QTest::keyClicks(searchText(), QStringLiteral("words"));
        QTest::keyClick(searchText(), Qt::Key(key));
        QCOMPARE(plays.count(), 1);
    }

    // Space plays (here: starts the current row, as the play button does
    // with nothing loaded) unless the focus is in a text field, which takes
    // the space as text.
    void spacePlaysUnlessTyping()
    {
        addRows(2);
        QSignalSpy plays(tab(), &Tab::play);
        searchText()->setFocus();
        QTest::keyClicks(searchText(), QStringLiteral("a b"));
        QCOMPARE(searchText()->text(), QStringLiteral("a b"));
        QCOMPARE(plays.count(), 0);

        tab()->setFocus();
        QTest::keyClick(tab(), Qt::Key_Space);
        QCOMPARE(plays.count(), 1);
        QCOMPARE(playedTitle(plays, 0), QStringLiteral("Row 0"));

        // A check box with the focus keeps Space: it is ticked, nothing plays.
        QCheckBox *random = parts().box("checkBoxRandom");
        const Qt::CheckState before = random->checkState();
        random->setFocus();
        QTest::keyClick(random, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(random->checkState() != before, 2000);
        QCOMPARE(plays.count(), 1);
    }

    // Esc gives up a search that is still waiting for its sources; without
    // one running it changes nothing.
    void escapeCancelsARunningSearch()
    {
        QLabel *status = tab()->waitWidget()->findChild<QLabel *>(QStringLiteral("labelText"));
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QVERIFY(!tab()->searching());

        tab()->startSearch(QStringLiteral("slow words"), false);
        QVERIFY(tab()->searching());
        QTest::qWait(200);
        QVERIFY(tab()->searching());
        tab()->setFocus();
        QTest::keyClick(tab(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!tab()->searching(), 5000);
        // The late completion of the stopped source does not turn it into
        // "nothing found".
        QTest::qWait(200);
        QCOMPARE(status->text(), QStringLiteral("Search cancelled"));

        // The next search runs as usual.
        tab()->startSearch(QStringLiteral("other words"), false);
        QVERIFY(tab()->searching());
        QCOMPARE(tab()->query(), QStringLiteral("other words"));
    }

    void ctrlQExitsAndSaves()
    {
        tab()->setFocus();
        // Exit ends the event loop; run one so that the ending is seen.
        QTimer::singleShot(0, this, [this] { QTest::keyClick(m_window.get(), Qt::Key_Q, Qt::ControlModifier); });
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
        QCOMPARE(loop.exec(), 0);
        QScopedPointer<QSettings> store(newStore());
        QVERIFY(store->contains(QStringLiteral("Window geometry")));
        QVERIFY(store->contains(QStringLiteral("Volume")));
    }

    // The visible texts stay; Alt and the underlined letter open each menu.
    void menusHaveMnemonics()
    {
        QStringList shown;
        for (QAction *menu : m_window->findChild<QMenuBar *>(QStringLiteral("menuBar"))->actions()) {
            QVERIFY2(menu->text().contains(QLatin1Char('&')), qPrintable(menu->text()));
            shown << menu->text().remove(QLatin1Char('&'));
        }
        QCOMPARE(shown, (QStringList{"File", "Edit", "Downloads", "Help"}));
        QCOMPARE(parts().action("actionExit")->text(), QStringLiteral("E&xit"));
    }

    // Before Exit: show or hide the window, play or pause, next.
    void trayMenuEntries()
    {
        QMenu *menu = m_window->findChild<QSystemTrayIcon *>()->contextMenu();
        emit menu->aboutToShow();
        QStringList texts;
        for (QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text().remove(QLatin1Char('&')));
        QCOMPARE(texts, (QStringList{"Hide", "Play/Pause", "Next", "-", "Exit"}));

        // Without a tray host (here) hiding leaves the window minimized in
        // the task bar, so it can be brought back.
        trayEntry(QStringLiteral("Hide"))->trigger();
        QVERIFY(m_window->isMinimized());
        emit menu->aboutToShow();
        QAction *show = trayEntry(QStringLiteral("Show Velotune"));
        QVERIFY(show);
        show->trigger();
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_window->isMinimized());

        addRows(3);
        QSignalSpy plays(tab(), &Tab::play);
        trayEntry(QStringLiteral("Play/Pause"))->trigger();
        QCOMPARE(plays.count(), 1);
        QCOMPARE(playedTitle(plays, 0), QStringLiteral("Row 0"));
        trayEntry(QStringLiteral("Next"))->trigger();
        QCOMPARE(plays.count(), 2);
        QCOMPARE(playedTitle(plays, 1), QStringLiteral("Row 1"));
    }

    // The window comes back where it stood, maximized or not; a place on a
    // screen that is no longer there moves onto the screen.
    void placeComesBackOnAScreen()
    {
        const QRect screen = m_window->screen()->availableGeometry();
        m_window.reset();
        {
            QScopedPointer<QSettings> store(newStore());
            store->setValue(QStringLiteral("Window geometry"), QRect(screen.right() + 3000, screen.bottom() + 2000,
                                                                      1100, 730));
            store->sync();
        }
        m_window = newWindow();
        QVERIFY(m_window);
        QVERIFY(screen.contains(m_window->geometry().topLeft()));
        QVERIFY(m_window->width() >= m_window->minimumWidth());

        // Maximized by its own button: the size to come back to is kept.
        const QRect normal(screen.topLeft(), m_window->minimumSize());
        m_window->setGeometry(normal);
        m_window->findChild<QToolButton *>(QStringLiteral("toolButtonTitleMaximize"))->click();
        parts().action("actionExit")->trigger();
        m_window.reset();
        {
            QScopedPointer<QSettings> store(newStore());
            QCOMPARE(store->value(QStringLiteral("Window geometry")).toRect(), normal);
            QCOMPARE(store->value(QStringLiteral("Window maximized")).toBool(), true);
        }
        m_window = newWindow();
        QVERIFY(m_window);
        // The free area of the screen, unless that is smaller than the
        // window can be (the test's screen is).
        QCOMPARE(m_window->geometry(), QRect(screen.topLeft(), screen.size().expandedTo(m_window->minimumSize())));
        m_window->findChild<QToolButton *>(QStringLiteral("toolButtonTitleMaximize"))->click();
        QCOMPARE(m_window->geometry(), normal);
    }
};

QTEST_MAIN(TestWindowControls)

#include "test_window_controls.moc"
