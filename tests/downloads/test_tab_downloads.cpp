/*
 * Tests the downloads tab's rules for tasks: duplicate requests refused or replaced, file names
 * that never overwrite, a limit of five running tasks, removal of rows together with their files,
 * the clickable title, the painting of rows and of the progress bar, the collapsing downloads area
 * and columns that fill the viewport. Each test starts in init with a fresh temporary directory, a
 * shown TabDownloads and a ModalCloser, whose texts() and types() lists are compared instead of
 * clicking message boxes. Every task points at the local server's /stall route. cleanup deletes
 * the tab before checking Task::runningCount(), so any task the tab leaves running fails the test.
 */
#include "ModalCloser.h"
#include "StreamServer.h"

#include "downloads/CustomProgressBar.h"
#include "downloads/TabDownloads.h"
#include "downloads/Task.h"
#include "downloads/widgetDownloads.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The warnings for a duplicate of a running download and of a finished one; they are compared word
// for word with what the closer records.
const QString alreadyDownloading = QStringLiteral("You are already downloading the video with such format and quality.");
const QString alreadyDownloaded = QStringLiteral("You have already downloaded the video with such format and quality.");

// A pixel counts as red when red is high and green and blue are low, so the shaded edges of red
// text still match, while white rows and the blue selection do not.
bool isRed(QRgb c)
{
    return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90;
}
} // namespace

class TestTabDownloads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void duplicates_data();
    void duplicates();
    void requestsWithoutFormatAreNeverDuplicates();
    void newDownloadNeverOverwritesAFile();
    void fiveRunSixthWaits();
    void deleteKeyRemovesSelectedAndTheirFiles();
    void restoredPartialFilesGoWithTheirRowsOnly();
    void clickOnTitleOnly();
    void rowPainting();
    void progressBarPainting_data();
    void progressBarPainting();
    void areaSwitchesWithOneNotification();
    void columnsFitTheViewport();

private:
    // Wraps addTask. The destination is "<title>.<format>" in the temporary directory and the URL
    // is the stall route. The result is null when the tab refuses the request.
    Task *add(const QString &title, int state = Task::StateWaiting, const QString &quality = QStringLiteral("audio"),
              const QString &format = QStringLiteral("mp3"));
    // The file names left in the temporary directory, used to check which files a stop or a
    // removal deletes.
    QStringList leftovers() const { return QDir(m_dir->path()).entryList(QDir::Files); }

    StreamServer m_server;
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<TabDownloads> m_tab;
    QScopedPointer<ModalCloser> m_closer;
};

void TestTabDownloads::initTestCase()
{
    // Proxies are turned off so that requests to the local server go to it directly.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // The stall route serves a 512 KiB body of 'x'.
    m_server.addRoute("/stall", StreamServer::Stall, QByteArray(512 * 1024, 'x'));
    QVERIFY(m_server.listen());
}

void TestTabDownloads::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    // A new tab for every test, shown and exposed, because later tests grab its pixels and send it
    // mouse events.
    m_tab.reset(new TabDownloads);
    m_tab->resize(900, 400);
    m_tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tab.data(), 5000));
    m_closer.reset(new ModalCloser);
}

void TestTabDownloads::cleanup()
{
    // The tab goes first: deleting it must stop its tasks, or the running count below is not zero.
    m_tab.reset();
    m_closer.reset();
    QCOMPARE(Task::runningCount(), 0);
}

Task *TestTabDownloads::add(const QString &title, int state, const QString &quality, const QString &format)
{
    return m_tab->addTask(QString(), title, m_dir->filePath(title + QLatin1Char('.') + format),
                          m_server.url("/stall"), state, quality, format);
}

void TestTabDownloads::duplicates_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("added");
    // Running and complete duplicates are refused with a warning. A stopped one is refused with no
    // message. A failed one is replaced by the new task.
    QTest::newRow("running") << int(Task::StateRunning) << alreadyDownloading << false;
    QTest::newRow("complete") << int(Task::StateComplete) << alreadyDownloaded << false;
    QTest::newRow("stopped, refused silently") << int(Task::StateStopped) << QString() << false;
    QTest::newRow("failed, replaced") << int(Task::StateFailed) << QString() << true;
}

void TestTabDownloads::duplicates()
{
    QFETCH(int, existing);
    QFETCH(QString, message);
    QFETCH(bool, added);
    // The complete case gets an empty Song.mp3 on disk first, as a finished download would leave
    // it.
    if (existing == Task::StateComplete) {
        QFile done(m_dir->filePath("Song.mp3"));
        QVERIFY(done.open(QIODevice::WriteOnly));
    }
    // Running cannot be asked for directly. A waiting task is started by the scheduler at once,
    // because fewer than five are running, so the check below still sees Running.
    Task *first = add("Song", existing == Task::StateRunning ? int(Task::StateWaiting) : existing);
    QVERIFY(first);
    QCOMPARE(first->state(), existing);
    QCOMPARE(m_closer->texts(), QStringList());

    Task *second = add("Song");
    QCOMPARE(m_closer->texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty())
        QCOMPARE(m_closer->types(), QList<int>{CustomMsgBox::Warning});
    QCOMPARE(second != nullptr, added);
    QCOMPARE(m_tab->topLevelItemCount(), 1);
    // Exactly one row remains: the old one when the request is refused, the new one when a failed
    // task is replaced.
    QCOMPARE(m_tab->taskAt(0), added ? second : first);

    // Another quality of the same title is another download.
    QVERIFY(add("Song", Task::StateWaiting, "hd720", "mp3"));
    QCOMPARE(m_tab->topLevelItemCount(), 2);
}

void TestTabDownloads::requestsWithoutFormatAreNeverDuplicates()
{
    // With no quality and no format, no duplicate check applies, so both requests are added.
    QVERIFY(add("Plain", Task::StateWaiting, QString(), QString()));
    QVERIFY(add("Plain", Task::StateWaiting, QString(), QString()));
    QCOMPARE(m_tab->topLevelItemCount(), 2);
    QCOMPARE(m_closer->texts(), QStringList());
    // The second one got a name of its own.
    QVERIFY(m_tab->taskAt(0)->destination() != m_tab->taskAt(1)->destination());
}

void TestTabDownloads::newDownloadNeverOverwritesAFile()
{
    QFile mine(m_dir->filePath("Song.mp3"));
    QVERIFY(mine.open(QIODevice::WriteOnly));
    mine.write("the user's own file");
    mine.close();
    // Two different titles that make the same file name.
    Task *first = m_tab->addTask(QString(), "AC/DC", m_dir->filePath("Song.mp3"), m_server.url("/stall"),
                                 Task::StateWaiting, "audio", "mp3");
    Task *second = m_tab->addTask(QString(), "AC:DC", m_dir->filePath("Song.mp3"), m_server.url("/stall"),
                                  Task::StateWaiting, "audio", "mp3");
    QVERIFY(first && second);
    // Both ask for Song.mp3, which the user's file already holds. The first gets "(1)". The second
    // gets "(2)" because "(1)" is taken by the first task.
    QCOMPARE(first->destination(), m_dir->filePath("Song (1).mp3"));
    QCOMPARE(second->destination(), m_dir->filePath("Song (2).mp3"));
    QVERIFY(mine.open(QIODevice::ReadOnly));
    QCOMPARE(mine.readAll(), QByteArray("the user's own file"));
}

void TestTabDownloads::fiveRunSixthWaits()
{
    QList<Task *> tasks;
    // Six tasks against a limit of five: tasks 0 to 4 start at once and task 5 waits.
    for (int i = 0; i < 6; ++i)
        tasks << add(QStringLiteral("Track %1").arg(i));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(tasks.at(i)->state(), int(Task::StateRunning));
    QCOMPARE(tasks.at(5)->state(), int(Task::StateWaiting));
    QCOMPARE(tasks.at(5)->text(3), QStringLiteral("Waiting..."));
    QCOMPARE(Task::runningCount(), 5);

    // Any state change lets the scheduler start the next one.
    m_tab->stopTask(tasks.at(0));
    QCOMPARE(tasks.at(0)->state(), int(Task::StateStopped));
    // Stopping task 0 frees a slot, so task 5 starts and the count stays at 5.
    QCOMPARE(tasks.at(5)->state(), int(Task::StateRunning));
    QCOMPARE(Task::runningCount(), 5);

    m_tab->stopAllTasks();
    for (Task *task : qAsConst(tasks))
        QCOMPARE(task->state(), int(Task::StateStopped));
    QCOMPARE(Task::runningCount(), 0);
    // After all tasks are stopped, no file of theirs is left in the directory.
    QCOMPARE(leftovers(), QStringList());
}

void TestTabDownloads::deleteKeyRemovesSelectedAndTheirFiles()
{
    Task *a = add("A", Task::StateWaiting, QString(), QString());
    Task *b = add("B", Task::StateWaiting, QString(), QString());
    Task *c = add("C", Task::StateWaiting, QString(), QString());
    // The test waits until each task has written bytes, so each has a file that removal must
    // delete.
    for (Task *task : {a, b, c})
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(task->destination()).size() > 0, 10000);
    const QString kept = b->destination();
    a->setSelected(true);
    c->setSelected(true);
    m_tab->setFocus();
    // Delete removes the selected rows A and C and their files. B stays, still running.
    QTest::keyClick(m_tab.data(), Qt::Key_Delete);
    QCOMPARE(m_tab->topLevelItemCount(), 1);
    QCOMPARE(m_tab->taskAt(0), b);
    QCOMPARE(leftovers(), QStringList{QFileInfo(kept).fileName()});
    QCOMPARE(Task::runningCount(), 1);

    m_tab->removeAllTasks();
    QCOMPARE(m_tab->topLevelItemCount(), 0);
    QCOMPARE(leftovers(), QStringList());
}

// Rows restored as stopped, with the partial files an earlier run kept: the
// row keeps its destination even though a file is there, and removing it
// removes its own partial file, never a file it does not write.
void TestTabDownloads::restoredPartialFilesGoWithTheirRowsOnly()
{
    const QString partial = m_dir->filePath(QStringLiteral("Half.webm"));
    const QString stranger = m_dir->filePath(QStringLiteral("Notes.txt"));
    for (const QString &path : {partial, stranger}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, 'p'));
    }
    // A stopped row restored with its own partial file as the resume point. Its destination stays
    // Half.webm even though that file already exists.
    Task *own = m_tab->addTask(QString(), QStringLiteral("Half"), partial, QUrl(QStringLiteral("http://127.0.0.1:9/h")),
                               Task::StateStopped, QString(), QString(), QDateTime::currentDateTime(), {},
                               ResumePoint{partial, 100, 1000, "\"v\"", {}});
    // This row's resume point names Notes.txt, a file the row never writes, so removing the row
    // must leave that file alone.
    Task *foreign =
        m_tab->addTask(QString(), QStringLiteral("Other"), m_dir->filePath(QStringLiteral("Other.webm")),
                       QUrl(QStringLiteral("http://127.0.0.1:9/o")), Task::StateStopped, QString(), QString(),
                       QDateTime::currentDateTime(), {}, ResumePoint{stranger, 100, 1000, {}, {}});
    QVERIFY(own && foreign);
    QCOMPARE(own->destination(), partial);
    QCOMPARE(own->resumePoint().bytes, qint64(100));
    m_tab->removeTask(own);
    m_tab->removeTask(foreign);
    // Half.webm went away with its row. Notes.txt is still there.
    QCOMPARE(leftovers(), QStringList{QStringLiteral("Notes.txt")});
}

void TestTabDownloads::clickOnTitleOnly()
{
    Task *task = add("A title", Task::StateWaiting, QString(), QString());
    QCOMPARE(task->state(), int(Task::StateRunning));
    QWidget *viewport = m_tab->viewport();
    const QRect row = m_tab->visualItemRect(task);
    // x = 12 lies on the title text. The second point is near the right edge of column 0, past the
    // text.
    const QPoint onTitle(12, row.center().y());
    const QPoint rightOfTitle(m_tab->columnWidth(0) - 10, row.center().y());

    // Moves with no button pressed are sent straight to the viewport, so the hover cursor updates
    // without a real pointer.
    QMouseEvent moveOver(QEvent::MouseMove, onTitle, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &moveOver);
    QCOMPARE(viewport->cursor().shape(), Qt::PointingHandCursor);
    QMouseEvent moveAside(QEvent::MouseMove, rightOfTitle, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &moveAside);
    QCOMPARE(viewport->cursor().shape(), Qt::ArrowCursor);

    // The folder of an unfinished download cannot be shown: the click on the
    // title says so, a click beside it does nothing.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, rightOfTitle);
    // This gives time for a message box that should not appear, before checking that none did.
    QTest::qWait(200);
    QCOMPARE(m_closer->texts(), QStringList());
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, onTitle);
    QTRY_COMPARE_WITH_TIMEOUT(m_closer->texts(), QStringList{"Please wait while the file is downloaded..."}, 5000);
    QCOMPARE(m_closer->types(), QList<int>{CustomMsgBox::Error});
}

void TestTabDownloads::rowPainting()
{
    // A complete row is set up with its file on disk.
    QFile done(m_dir->filePath("Done.mp3"));
    QVERIFY(done.open(QIODevice::WriteOnly));
    done.close();
    Task *complete = add("Done", Task::StateComplete);
    Task *failed = add("Broken", Task::StateFailed);
    Task *stopped = add("Halted", Task::StateStopped);
    QCOMPARE(failed->text(3), QStringLiteral("Failed"));
    // Without a selection or a current item, the sampled pixels show the row's own stripe and not
    // selection colors.
    m_tab->clearSelection();
    m_tab->setCurrentItem(nullptr);

    auto sample = [this](Task *task, int column, int x) {
        const QImage image = m_tab->viewport()->grab().toImage();
        const QRect row = m_tab->visualItemRect(task);
        return image.pixel(m_tab->columnViewportPosition(column) + x, row.top() + 2);
    };
    // Four pixels inside the right edge of column 0, where the stripe is sampled.
    const int stripeX = m_tab->columnWidth(0) - 4;
    QCOMPARE(QColor(sample(complete, 0, stripeX)), QColor(Qt::white));
    // A failed row has a light blue-grey stripe. Complete and stopped rows stay white.
    QCOMPARE(QColor(sample(failed, 0, stripeX)), QColor(242, 245, 249));
    QCOMPARE(QColor(sample(stopped, 0, stripeX)), QColor(Qt::white));

    auto hasRedText = [this](Task *task) {
        const QImage image = m_tab->viewport()->grab().toImage();
        const QRect row = m_tab->visualItemRect(task);
        const int left = m_tab->columnViewportPosition(3);
        // The whole state column (column 3, which holds "Failed") is scanned for red pixels.
        for (int x = left; x < left + m_tab->columnWidth(3); ++x)
            for (int y = row.top(); y <= row.bottom(); ++y)
                if (isRed(image.pixel(x, y)))
                    return true;
        return false;
    };
    QVERIFY(hasRedText(failed));
    QVERIFY(!hasRedText(complete));
    QVERIFY(!hasRedText(stopped));

    // A selected row shows the blue gradient instead of its stripe.
    failed->setSelected(true);
    const QColor selected(sample(failed, 0, stripeX));
    QVERIFY2(selected.blue() > selected.red() + 30, qPrintable(selected.name()));
}

void TestTabDownloads::progressBarPainting_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("filledUpTo");
    // filledUpTo is an x coordinate that must show the fill color, or -1 when nothing may be
    // painted. At 0 a short stub is still drawn.
    QTest::newRow("hidden while negative") << -1 << -1;
    QTest::newRow("a stub at zero") << 0 << 8;
    QTest::newRow("half") << 50 << 60;
}

void TestTabDownloads::progressBarPainting()
{
    QFETCH(int, value);
    QFETCH(int, filledUpTo);
    CustomProgressBar bar(QPalette(), nullptr);
    bar.resize(200, 16);
    bar.setValue(value);
    QImage image(bar.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The bar is rendered onto a transparent image, so pixels it does not paint keep alpha 0.
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // y = 7 is near the middle of the 16 px height.
    const QRgb nearStart = image.pixel(6, 7);
    const QRgb farEnd = image.pixel(120, 7);
    if (filledUpTo < 0) {
        QCOMPARE(qAlpha(nearStart), 0);
        QCOMPARE(qAlpha(farEnd), 0);
        return;
    }
    // Fill is the lighter blue, the track the dark navy.
    QVERIFY2(qBlue(image.pixel(filledUpTo, 7)) > 120, qPrintable(QColor(image.pixel(filledUpTo, 7)).name()));
    QVERIFY2(qBlue(farEnd) < 100, qPrintable(QColor(farEnd).name()));
    QVERIFY(qAlpha(farEnd) > 200);
    // The label shows the value followed by " %", for example "50 %".
    QVERIFY(bar.findChild<QLabel *>("labelPercent")->text() == QStringLiteral("%1 %").arg(value));
}

void TestTabDownloads::areaSwitchesWithOneNotification()
{
    QWidget window;
    window.resize(500, 300);
    widgetDownloads area(&window);
    window.show();
    QSignalSpy resizing(&area, SIGNAL(resizing(QSize)));
    QSignalSpy changing(&area, SIGNAL(changingView(bool)));

    // setView(true) here emits neither signal within 400 ms.
    area.setView(true);
    QTest::qWait(400);
    QCOMPARE(resizing.count(), 0);
    QCOMPARE(changing.count(), 0);

    auto *button = area.findChild<QPushButton *>("pushButtonHide");
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    // A click on the hide button shrinks the area to collapsedHeight and sends changingView(false)
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(area.height(), int(widgetDownloads::collapsedHeight), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(changing.count(), 1, 2000);
    QCOMPARE(changing.at(0).at(0).toBool(), false);
    changing.clear();

    // Two quick switches: caption then button; one notification with the end state.
    auto *caption = area.findChild<QLabel *>("labelArea");
    QTest::mouseClick(caption, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(changing.count(), 1, 2000);
    // The 400 ms wait makes sure no second, late notification follows the first one.
    QTest::qWait(400);
    QCOMPARE(changing.count(), 1);
    QCOMPARE(changing.at(0).at(0).toBool(), false);
    QCOMPARE(area.height(), int(widgetDownloads::collapsedHeight));
    QVERIFY(!area.isExpanded());
}

// The columns share the viewport's width (the frame and a vertical scroll
// bar take theirs), so the state column is whole and no horizontal scroll
// bar shows, with or without a vertical one.
void TestTabDownloads::columnsFitTheViewport()
{
    // The columns fit when their widths add up exactly to the viewport's width and no horizontal
    // scroll bar shows.
    auto fits = [this] {
        int sum = 0;
        for (int column = 0; column < m_tab->columnCount(); ++column)
            sum += m_tab->columnWidth(column);
        return sum == m_tab->viewport()->width() && !m_tab->horizontalScrollBar()->isVisible();
    };
    m_tab->resizeMe(QSize(800, 200));
    QTRY_VERIFY_WITH_TIMEOUT(fits(), 2000);
    // Thirty rows overflow 200 px, so a vertical scroll bar appears and narrows the viewport. The
    // columns must shrink to match.
    for (int i = 0; i < 30; ++i)
        add(QStringLiteral("Row %1").arg(i), Task::StateStopped);
    QTRY_VERIFY_WITH_TIMEOUT(m_tab->verticalScrollBar()->isVisible(), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(fits(), 2000);
    // A second resize checks that the columns follow a size change while the vertical bar is
    // shown.
    m_tab->resizeMe(QSize(700, 260));
    QTRY_VERIFY_WITH_TIMEOUT(fits(), 2000);
}

QTEST_MAIN(TestTabDownloads)
#include "test_tab_downloads.moc"
