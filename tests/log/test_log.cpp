/*
 * Checks the log engine by reading its files back: a logger registered under a name writes to a
 * file given at registration, and each test compares that file's lines with the expected layout.
 * init makes the temporary directory the current one, so the bare file names passed to addLogger
 * land there and readLines finds them. All tests take the engine from LoggerEngine::instance(), so
 * each uses its own logger name and file.
 */
#include "log/Log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {
// Returns an empty list when the file cannot be opened, so a missing log fails a size check
// instead of stopping the test. Blank lines are dropped, so the file's final newline adds no
// entry.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
} // namespace

class TestLog : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Relative log names resolve against the current directory. m_dir is created once with the
        // test object, so every test writes into the same directory.
        QDir::setCurrent(m_dir.path());
    }

    void lineLayoutAndRestart()
    {
        LoggerEngine *engine = LoggerEngine::instance();
        engine->addLogger(QStringLiteral("T1"), QStringLiteral("t1.dat"), true, true, true);
        {
            LogScope scope(QStringLiteral("Foo::bar"), QStringLiteral("T1"));
            VT_LOG_TO("T1") << "Find plugins in path: " << QStringLiteral("/x");
        }
        // One start line, then the scope's entry line, the message and the scope's exit line: four
        // lines.
        QStringList lines = readLines(m_dir.filePath(QStringLiteral("t1.dat")));
        QCOMPARE(lines.size(), 4);
        // Matches a timestamp with milliseconds, two spaces, a bracketed number and two spaces,
        // which starts each line while the options are on.
        const QString prefix = QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}  \[\d+\]  )");
        QVERIFY2(QRegularExpression(prefix + QStringLiteral(R"( << Start Logging >> $)")).match(lines[0]).hasMatch(),
                 qPrintable(lines[0]));
        QVERIFY2(QRegularExpression(prefix + QStringLiteral(R"(--> "Foo::bar" $)")).match(lines[1]).hasMatch(),
                 qPrintable(lines[1]));
        // The message line starts with a tab and a space. The QString part appears in quotes, and
        // each line ends with a space.
        QVERIFY2(QRegularExpression(prefix + QStringLiteral("\t Find plugins in path:  \"/x\" $")).match(lines[2]).hasMatch(),
                 qPrintable(lines[2]));
        QVERIFY2(QRegularExpression(prefix + QStringLiteral(R"(<-- "Foo::bar"  Work Time msec: \d+ $)")).match(lines[3]).hasMatch(),
                 qPrintable(lines[3]));

        // A second registration empties the file, keeps the first name and
        // writes a new start message.
        engine->addLogger(QStringLiteral("T1"), QStringLiteral("other.dat"), true, true, true);
        lines = readLines(m_dir.filePath(QStringLiteral("t1.dat")));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].endsWith(QStringLiteral(" << Start Logging >> ")));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("other.dat"))));
    }

    void optionsOffGiveBareMessage()
    {
        // With all three options off, no prefix is written. Index 1 skips the start line, and
        // value() yields an empty string instead of failing if the file is short.
        LoggerEngine::instance()->addLogger(QStringLiteral("T2"), QStringLiteral("t2.dat"), false, false, false);
        VT_LOG_TO("T2") << "n =" << 42;
        const QStringList lines = readLines(m_dir.filePath(QStringLiteral("t2.dat")));
        // Traced: "\t " then "n =", a space, "42" and a trailing space.
        QCOMPARE(lines.value(1), QStringLiteral("\t n = 42 "));
    }

    void unknownLoggerWritesNothing()
    {
        // Taken before logging, so a file created under the unknown name would show up as a
        // difference.
        const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
        {
            LogScope scope(QStringLiteral("Foo::bar"), QStringLiteral("never-added"));
            VT_LOG_TO("never-added") << "lost";
        }
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);
        QVERIFY(!LoggerEngine::instance()->logger(QStringLiteral("never-added")));
    }

    void concurrentLinesStayWhole()
    {
        LoggerEngine::instance()->addLogger(QStringLiteral("T3"), QStringLiteral("t3.dat"), false, true, true);
        const int perThread = 2000;
        const QString payload(200, QLatin1Char('x'));
        // The thread bodies hold perThread and payload by reference, which stays valid because
        // both threads are waited on before the method returns. tag is copied because writer's
        // parameter ends when writer returns.
        auto writer = [&](char tag) {
            return QThread::create([&, tag] {
                for (int i = 0; i < perThread; ++i)
                    VT_LOG_TO("T3") << QString(QLatin1Char(tag)) << payload;
            });
        };
        QScopedPointer<QThread> a(writer('a')), b(writer('b'));
        a->start();
        b->start();
        QVERIFY(a->wait(60000));
        QVERIFY(b->wait(60000));
        const QStringList lines = readLines(m_dir.filePath(QStringLiteral("t3.dat")));
        // One start line plus 2000 lines from each thread: 4001.
        QCOMPARE(lines.size(), 1 + 2 * perThread);
        // A line that mixed two messages would not match, because the whole line must be one
        // quoted tag followed by exactly 200 x's.
        const QRegularExpression whole(QStringLiteral("^\\S+  \\[\\d+\\]  \t \"[ab]\" \"x{200}\" $"));
        for (int i = 1; i < lines.size(); ++i)
            QVERIFY2(whole.match(lines[i]).hasMatch(), qPrintable(lines[i]));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestLog)
#include "test_log.moc"
