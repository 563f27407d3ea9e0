// bench-minimal-window: the start-up reference, a Qt Widgets program that
// shows one window (a label, so it has text to lay out like any real window;
// --empty shows a bare QWidget instead). Once the event loop has run after
// the show it prints one JSON line with the wall-clock time (ms since the
// epoch) and its resident size, and ends.
#include "bench/ProcStatus.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool empty = QCoreApplication::arguments().contains(QStringLiteral("--empty"));
    QWidget *window = empty ? new QWidget : new QLabel(QStringLiteral("Reference window"));
    window->resize(640, 480);
    window->setWindowTitle(QStringLiteral("Reference"));
    window->show();
    QTimer::singleShot(0, &app, [] {
        std::printf("{\"shown_ms\":%lld,\"rss_kb\":%lld}\n",
                    static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                    static_cast<long long>(ProcStatus::residentKb()));
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    const int rc = app.exec();
    delete window;
    return rc;
}
