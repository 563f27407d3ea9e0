/*
 * Checks that a main window with no search plug-ins, whether its folder is empty or it is handed
 * an empty factory list, shows one warning box and ends the event loop with code 0. Each data row
 * seeds QSettings with a volume and one stored query. It then runs the window under
 * QApplication::exec while a timer answers the box. Finally it reads the settings back to prove
 * the window wrote nothing over them. initTestCase must succeed in isolateWindowTest with m_home
 * before any row runs.
 */
#include "tests/support/WindowTestEnv.h"

#include "mainwindow/WindowMain.h"
#include "widgets/CustomMsgBox.h"

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <memory>

// This test runs from a folder without "plugins"; a window can also be given
// an empty list of factories instead of loading that folder.
class TestWindowMainNoPlugins : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(isolateWindowTest(m_home)); }

    void warnsAndExitsWithZeroKeepingStoredState_data()
    {
        // given picks the constructor: false uses the default one, true passes an empty
        // QList<SearchPluginFactory>.
        QTest::addColumn<bool>("given");
        QTest::newRow("empty plug-in folder") << false;
        QTest::newRow("no factories given") << true;
    }

    void warnsAndExitsWithZeroKeepingStoredState()
    {
        QFETCH(bool, given);
        {
            // Scoped so this QSettings object writes back and is gone before the window reads the
            // same settings; clear() drops anything an earlier row left.
            QSettings settings;
            settings.clear();
            settings.setValue(QStringLiteral("Volume"), 0.5);
            settings.beginWriteArray(QStringLiteral("Queries"));
            settings.setArrayIndex(0);
            settings.setValue(QStringLiteral("Query"), QStringLiteral("kept query"));
            settings.endArray();
        }

        QString text;
        int type = -1;
        // Polls every 20 ms because the box appears inside exec(). It records the text and type of
        // each visible CustomMsgBox and clicks its button named somePushButton, after which exec()
        // is expected to return 0.
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<CustomMsgBox *>(w);
                if (box && box->isVisible()) {
                    text = box->text();
                    type = box->type();
                    box->findChild<QPushButton *>(QStringLiteral("somePushButton"))->click();
                }
            }
        });
        closer.start(20);
        // Guard: if the window never quits, exec() returns 99 after 15 s and the comparison below
        // fails instead of hanging the run.
        QTimer::singleShot(15000, qApp, [] { QCoreApplication::exit(99); });

        std::unique_ptr<WindowMain> window =
            given ? std::make_unique<WindowMain>(QList<SearchPluginFactory>()) : std::make_unique<WindowMain>();
        window->show();
        QCOMPARE(QApplication::exec(), 0);
        QCOMPARE(text, QStringLiteral("There are no search plugins!\nPlease reinstall program"));
        QCOMPARE(type, int(CustomMsgBox::Warning));

        // Nothing was loaded, so nothing may be written over the stored state.
        QSettings settings;
        // Both the volume and the single stored query must read back exactly as seeded above.
        QCOMPARE(settings.value(QStringLiteral("Volume")).toDouble(), 0.5);
        QCOMPARE(settings.beginReadArray(QStringLiteral("Queries")), 1);
        settings.setArrayIndex(0);
        QCOMPARE(settings.value(QStringLiteral("Query")).toString(), QStringLiteral("kept query"));
        settings.endArray();
    }

private:
    QTemporaryDir m_home;
};

QTEST_MAIN(TestWindowMainNoPlugins)
#include "test_windowmain_noplugins.moc"
