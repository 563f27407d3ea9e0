#include "downloads/TabDownloads.h"
#include "tabs/Track.h"

#include <QHBoxLayout>
#include <QMimeData>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace {
// A search tab as the downloads tab sees it: a tab of kind 2 whose rows are
// tracks and which drags copies of them.
class SearchTabStandIn : public Tab
{
public:
    explicit SearchTabStandIn(int nType)
        : m_type(nType)
    {
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setDragDropMode(QAbstractItemView::DragOnly);
        setDefaultDropAction(Qt::CopyAction);
        setDragEnabled(true);
        for (int i = 0; i < 3; ++i) {
            auto *track = new Track(QString(), QStringLiteral("Song %1").arg(i), 60,
                                    QUrl(QStringLiteral("http://127.0.0.1:1/stream/%1").arg(i)),
                                    QStringLiteral("id%1").arg(i), this);
            addTopLevelItem(track);
        }
    }
    int type() override { return m_type; }
    void setLoopPlaying(bool) override {}
    void playSelected() override {}
    void playCurrent() override {}
    void playNext(bool) override {}
    void playPrevious(bool) override {}
    void pauseCurrent() override {}
    void drag(Qt::DropActions actions) { startDrag(actions); }

private:
    int m_type;
};
} // namespace

// Dragging rows from a search tab onto the downloads tab asks for their
// downloads; drags from anywhere else are refused. A real drag needs a real
// display, so this runs under X11.
class TestDownloadsDrop : public QObject
{
    Q_OBJECT
private slots:
    void dropFromSearchTab_data();
    void dropFromSearchTab();
};

void TestDownloadsDrop::dropFromSearchTab_data()
{
    QTest::addColumn<int>("sourceType");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("copy from a search tab") << 2 << int(Qt::CopyAction) << QStringList{"Song 0", "Song 2"};
    QTest::newRow("move from a search tab") << 2 << int(Qt::MoveAction) << QStringList();
    QTest::newRow("copy from a tab of another kind") << 0 << int(Qt::CopyAction) << QStringList();
}

void TestDownloadsDrop::dropFromSearchTab()
{
    QFETCH(int, sourceType);
    QFETCH(int, action);
    QFETCH(QStringList, expected);

    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *source = new SearchTabStandIn(sourceType);
    auto *target = new TabDownloads;
    target->setDefaultFormat(QStringLiteral("ogg"), false);
    layout->addWidget(source);
    layout->addWidget(target);
    window.resize(900, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 5000));
    source->topLevelItem(0)->setSelected(true);
    source->topLevelItem(2)->setSelected(true);

    QStringList titles;
    QStringList formats;
    connect(target, &TabDownloads::needAddTask, this,
            [&](QString, QString strTitle, QUrl url, QString format, bool bVideo) {
                titles << strTitle;
                formats << format;
                QCOMPARE(url.path(), QStringLiteral("/stream/%1").arg(strTitle.right(1)));
                QVERIFY(!bVideo);
            });

    QWindow *handle = window.windowHandle();
    const QPoint from = source->viewport()->mapTo(&window, source->visualItemRect(source->topLevelItem(0)).center());
    const QPoint to = target->viewport()->mapTo(&window, QPoint(40, 20));
    bool dragEnded = false;
    // The drag runs its own event loop; the pointer is moved and released
    // from timers inside it, and Escape ends it if the drop never comes.
    QTimer::singleShot(0, this, [&] {
        source->drag(Qt::DropActions(action));
        dragEnded = true;
    });
    QTimer::singleShot(150, this, [&] { QTest::mouseMove(handle, from + QPoint(5, 0)); });
    QTimer::singleShot(300, this, [&] { QTest::mouseMove(handle, to - QPoint(5, 0)); });
    QTimer::singleShot(450, this, [&] { QTest::mouseMove(handle, to); });
    QTimer::singleShot(600, this, [&] { QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, to); });
    QTimer::singleShot(4000, this, [&] {
        if (!dragEnded)
            QTest::keyClick(handle, Qt::Key_Escape);
    });
    QTRY_VERIFY_WITH_TIMEOUT(dragEnded, 8000);
    QTest::qWait(100);
    QCOMPARE(titles, expected);
    for (const QString &format : qAsConst(formats))
        QCOMPARE(format, QStringLiteral("ogg"));
}

QTEST_MAIN(TestDownloadsDrop)
#include "test_downloads_drop.moc"
