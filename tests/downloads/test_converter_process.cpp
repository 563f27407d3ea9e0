// A converter started by a program that is then killed must not go on
// writing: the next run converts the same file again.
#include "downloads/ConverterProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <cstdio>

namespace {
const char childMode[] = "--start-converter";

// Gone, or a zombie waiting for whoever adopted it.
bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

// The killed program: starts a long "conversion", says its process id and
// waits for the end.
int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ConverterProcess converter;
    converter.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    if (!converter.waitForStarted(5000))
        return 2;
    std::printf("%lld\n", static_cast<long long>(converter.processId()));
    std::fflush(stdout);
    return app.exec();
}
} // namespace

class TestConverterProcess : public QObject
{
    Q_OBJECT
private slots:
    void endsWithAKilledProgram()
    {
        QProcess program;
        program.start(QCoreApplication::applicationFilePath(), {QLatin1String(childMode)});
        QVERIFY(program.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), 10000);
        const qint64 converter = program.readLine().trimmed().toLongLong();
        QVERIFY(converter > 0);
        QVERIFY(!ended(converter));

        ::kill(pid_t(program.processId()), SIGKILL);
        QVERIFY(program.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(ended(converter), 5000);
    }

    void runsItsProgram()
    {
        ConverterProcess converter;
        converter.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo converted")});
        QVERIFY(converter.waitForFinished(5000));
        QCOMPARE(converter.exitCode(), 0);
        QCOMPARE(converter.readAll(), QByteArray("converted\n"));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], childMode) == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestConverterProcess test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_converter_process.moc"
