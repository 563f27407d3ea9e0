// The pop-up notification: its texts per kind, its four seconds, and what a
// click on it does.

#include "StateTestEnv.h"

#include "widgets/NotifyToolTip.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QtTest>

// Each slot drives the one shared pop-up from NotifyToolTip::instance(), so whatever one test
// leaves on it is still there in the next unless cleanup hides it.
class TestNotify : public QObject
{
    Q_OBJECT
private:
    NotifyToolTip *popup() const { return NotifyToolTip::instance(); }
    // Looks up a child label by object name and reads its text; a name the pop-up lacks would
    // dereference null, so only names the pop-up has may be passed.
    QString label(const char *name) const { return popup()->findChild<QLabel *>(QLatin1String(name))->text(); }
    // The hide timer and the fade animation are found by object name, and initTestCase checks that
    // both exist before any test uses them.
    QTimer *hideTimer() const { return popup()->findChild<QTimer *>(QStringLiteral("hideTimer")); }
    QPropertyAnimation *fade() const { return popup()->findChild<QPropertyAnimation *>(QStringLiteral("fadeAnimation")); }

    // Temporary folder handed to isolateWindowTest; the download paths given to the pop-ups are
    // also built inside it.
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(isolateWindowTest(m_home));
        // Clears the tray icon for the whole run; withoutTrayIconItStaysWhereItWas checks the
        // position that follows from this.
        NotifyToolTip::setTrayIcon(nullptr);
        QVERIFY(hideTimer());
        QVERIFY(fade());
    }

    // Hiding after each slot means every test starts with a hidden pop-up, so a visibility check
    // cannot pass on a leftover from the test before.
    void cleanup() { popup()->hide(); }

    // The second pop-up replaces the first one's texts and gets the full
    // four seconds and a fresh fade.
    void secondNotificationRestartsTheTime()
    {
        popup()->showToolTip(NotifyToolTip::TypePlaying, QStringLiteral("Artist"), QStringLiteral("First"),
                             QStringLiteral("3 MB"));
        QVERIFY(popup()->isVisible());
        QCOMPARE(label("labelLogo"), QStringLiteral("Velotune"));
        QCOMPARE(label("labelTrackName"), QStringLiteral("First"));

        // After 1500 ms of the four seconds, a timer that was not restarted would have about 2500
        // ms left, below the 3000 checked next.
        QTest::qWait(1500);
        popup()->showToolTip(NotifyToolTip::TypeDownloaded, QString(), QStringLiteral("Second"),
                             QStringLiteral("4 MB"), m_home.filePath(QStringLiteral("second.mp3")));
        QCOMPARE(label("labelLogo"), QStringLiteral("Downloads"));
        QCOMPARE(label("labelTrackName"), QStringLiteral("Second"));
        // More than 3000 ms left is only possible if the second call restarted the timer; on
        // failure the message prints the time that was left.
        QVERIFY2(hideTimer()->remainingTime() > 3000, qPrintable(QString::number(hideTimer()->remainingTime())));
        // A fade time below 1000 ms shows the animation was started again rather than carried on
        // from the first pop-up.
        QVERIFY(fade()->currentTime() < 1000);
        QCOMPARE(fade()->state(), QAbstractAnimation::Running);

        // Six seconds leaves room past the four-second timer and the fade for the pop-up to close
        // by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!popup()->isVisible(), 6000);
    }

    // A title too long for the pop-up ends in "..." (never in a cut letter)
    // and is whole in the tool tip; the header shows its lines whole.
    void longTitleIsElided()
    {
        const QString title = QStringLiteral("A very long title - of a track that goes on and on and on");
        popup()->showToolTip(NotifyToolTip::TypePlaying, QString(), title, QString());
        auto *name = popup()->findChild<QLabel *>(QStringLiteral("labelTrackName"));
        // U+2026 is the single ellipsis character, not three dots.
        QVERIFY(name->text().endsWith(QChar(0x2026)));
        // The elided text must fit the label's width when measured in the label's own font.
        QVERIFY(name->fontMetrics().horizontalAdvance(name->text()) <= name->width());
        QCOMPARE(name->toolTip(), title);
        auto *logo = popup()->findChild<QLabel *>(QStringLiteral("labelLogo"));
        QVERIFY(logo->height() >= logo->fontMetrics().height());

        popup()->showToolTip(NotifyToolTip::TypePlaying, QString(), QStringLiteral("Short"), QString());
        QCOMPARE(name->text(), QStringLiteral("Short"));
        // The tool tip is cleared once the text fits, so the long title does not stay on as a
        // stale tool tip.
        QCOMPARE(name->toolTip(), QString());
    }

    void downloadPopupOfAGoneFileSaysSo()
    {
        // The "gone" folder is never created, so the file cannot exist.
        const QString gone = m_home.filePath(QStringLiteral("gone/song.mp3"));
        popup()->showToolTip(NotifyToolTip::TypeDownloaded, QString(), QStringLiteral("Song"), QString(), gone);
        BoxWatcher boxes;
        // (100, 60) lies inside the 265 by 125 pop-up.
        QTest::mouseClick(popup(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 60));
        // The expected text is the fixed prefix, a newline and a space, then the full path; QTRY
        // polls for up to 5 s until the box is seen.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{QStringLiteral("Can not find file: \n ") + gone}, 5000);
        QCOMPARE(boxes.types(), QList<int>{CustomMsgBox::Error});
    }

    void playingPopupIgnoresClicks()
    {
        popup()->showToolTip(NotifyToolTip::TypePlaying, QString(), QStringLiteral("Song"), QString());
        BoxWatcher boxes;
        QTest::mouseClick(popup(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 60));
        // Nothing signals that no box will come, so a fixed 200 ms wait gives one time to appear
        // before checking that none did.
        QTest::qWait(200);
        QCOMPARE(boxes.texts(), QStringList());
    }

    void unknownKindShowsNothing()
    {
        // A kind value outside the named kinds of TypeNotify.
        popup()->showToolTip(NotifyToolTip::TypeNotify(7), QString(), QStringLiteral("Hidden"), QString(),
                             m_home.filePath(QStringLiteral("x")));
        QVERIFY(!popup()->isVisible());
        // The label keeps the text from an earlier pop-up, so an unknown kind changes neither
        // visibility nor text.
        QVERIFY(label("labelTrackName") != QLatin1String("Hidden"));
    }

    void withoutTrayIconItStaysWhereItWas()
    {
        // With no tray icon, the position set here is kept and the size stays at 265 by 125.
        popup()->move(40, 50);
        popup()->showToolTip(NotifyToolTip::TypePlaying, QString(), QStringLiteral("Song"), QString());
        QCOMPARE(popup()->pos(), QPoint(40, 50));
        QCOMPARE(popup()->size(), QSize(265, 125));
    }
};

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed
// because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestNotify)
#include "test_notify.moc"
