#include "player/CustomSeekSlider.h"
#include "player/CustomVolumeSlider.h"
#include "player/Player.h"
#include "tests/player/SilentAudio.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <phonon/AudioOutput>
#include <phonon/MediaObject>
#include <phonon/MediaSource>

namespace {
// Where the knob image sits in a rendered slider: the columns whose opaque
// knob pixels all match. -1 when no column matches.
int findKnob(const QImage &rendered, const QImage &knob, int y)
{
    int found = -1;
    for (int x = 0; x + knob.width() <= rendered.width(); ++x) {
        bool match = true;
        for (int ky = 0; ky < knob.height() && match; ++ky) {
            for (int kx = 0; kx < knob.width() && match; ++kx) {
                const QRgb k = knob.pixel(kx, ky);
                if (qAlpha(k) == 255 && rendered.pixel(x + kx, y + ky) != k)
                    match = false;
            }
        }
        if (match) {
            if (found != -1)
                return -2; // ambiguous: the knob image is too plain to locate
            found = x;
        }
    }
    return found;
}

QAbstractSlider *innerSlider(QWidget *w)
{
    return qobject_cast<QAbstractSlider *>(w->layout()->itemAt(1)->widget());
}
} // namespace

class TestSliders : public QObject
{
    Q_OBJECT
private slots:
    void knobFollowsTheValue_data()
    {
        QTest::addColumn<bool>("seek");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        for (bool seek : {true, false}) {
            const char *name = seek ? "seek" : "volume";
            QTest::addRow("%s empty range", name) << seek << 0 << 0;
            QTest::addRow("%s at 0", name) << seek << 1000 << 0;
            QTest::addRow("%s middle", name) << seek << 1000 << 500;
            QTest::addRow("%s maximum", name) << seek << 1000 << 1000;
        }
    }

    void knobFollowsTheValue()
    {
        QFETCH(bool, seek);
        QFETCH(int, maximum);
        QFETCH(int, value);

        QWidget bar;
        bar.resize(216, 24);
        QWidget *slider = seek ? static_cast<QWidget *>(new CustomSeekSlider(&bar))
                               : static_cast<QWidget *>(new CustomVolumeSlider(&bar));
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QAbstractSlider *inner = innerSlider(slider);
        QVERIFY(inner);
        QCOMPARE(slider->width(), 216);
        QCOMPARE(inner->width(), 216);
        inner->setRange(0, maximum);
        inner->setValue(value);

        const QImage knob = QImage(QStringLiteral(":/Img/knob.png")).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!knob.isNull());
        const QImage rendered = slider->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const int expected = maximum == 0 ? 0 : value * (216 - 16) / maximum;
        QCOMPARE(findKnob(rendered, knob, inner->y()), expected);

        // The filled part reaches under the knob, the empty part beyond it
        // is the dark track.
        const int trackY = seek ? 9 : 13;
        const QColor left = rendered.pixelColor(qMax(6, expected - 4), trackY);
        QVERIFY2(left.blue() > 100, qPrintable(left.name()));
        if (value < maximum || maximum == 0) {
            const QColor right = rendered.pixelColor(expected + 24, trackY);
            QVERIFY2(right.blue() < 90, qPrintable(right.name()));
        }
    }

    void onlyTheSeekSliderFollowsTheParentsWidth()
    {
        QWidget bar;
        bar.resize(300, 24);
        auto *seek = new CustomSeekSlider(&bar);
        auto *volume = new CustomVolumeSlider(&bar);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(seek->geometry().top(), 2);
        QCOMPARE(seek->geometry().bottom(), 20);

        bar.resize(420, 24);
        QTRY_COMPARE_WITH_TIMEOUT(seek->width(), 420, 2000);
        QCOMPARE(innerSlider(seek)->width(), 420);
        QCOMPARE(volume->width(), 300);
    }

    // A new source (the next track) must leave an open menu alone. The main
    // window's player row lives inside its menu bar, so mouse events that
    // the slider leaves unhandled end up at the menu bar.
    void sourceChangeKeepsAnOpenMenu()
    {
        QMainWindow window;
        window.resize(400, 120);
        QMenuBar *bar = window.menuBar();
        QMenu *file = bar->addMenu(QStringLiteral("File"));
        file->addAction(QStringLiteral("Exit"));
        Player player;
        auto *row = new QWidget(bar);
        row->setGeometry(0, 30, 400, 24);
        auto *seek = new CustomSeekSlider(row);
        seek->setMediaObject(player.mediaObject());
        bar->setMinimumHeight(60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Opened as a user does: the press lands on the menu bar; the release
        // goes to the menu that has since grabbed the mouse, not to the bar.
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(file->menuAction()).center());
        QTRY_VERIFY_WITH_TIMEOUT(file->isVisible(), 2000);
        QSignalSpy changed(player.mediaObject(), &Phonon::MediaObject::currentSourceChanged);
        player.mediaObject()->setCurrentSource(Phonon::MediaSource(QUrl(QStringLiteral("http://127.0.0.1:9/next.webm"))));
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 5000);
        QTest::qWait(100);
        QVERIFY(file->isVisible());
        file->hide();
    }

    void volumeSliderStillDrivesTheOutput()
    {
        QWidget bar;
        bar.resize(200, 24);
        Player player;
        auto *volume = new CustomVolumeSlider(&bar);
        volume->setAudioOutput(player.audioOutput());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(!volume->isMuteVisible());

        // As the main window wires them: what the user chose is told as it
        // is, not as the back-end rounds it.
        QSignalSpy chosen(volume, &CustomVolumeSlider::volumeChosen);
        connect(volume, &CustomVolumeSlider::volumeChosen, &player, &Player::setVolume);
        player.setVolume(0.0);
        QAbstractSlider *inner = innerSlider(volume);
        QTRY_COMPARE_WITH_TIMEOUT(inner->value(), 0, 2000);
        QTest::mouseClick(inner, Qt::LeftButton, Qt::NoModifier, QPoint(inner->width() - 4, inner->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(player.audioOutput()->volume() > 0.0, 2000);
        QCOMPARE(player.volume(), player.audioOutput()->volume());

        chosen.clear();
        inner->setFocus();
        QTest::keyClick(inner, Qt::Key_Up);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toReal(), inner->value() / 100.0);
        QCOMPARE(player.volume(), inner->value() / 100.0);
    }
};

int main(int argc, char **argv)
{
    QTemporaryDir temp;
    SilentAudio::install(temp.path());
    QApplication app(argc, argv);
    TestSliders test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sliders.moc"
