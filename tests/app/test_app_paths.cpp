// Where an installed copy puts its logs and its default download folder, and
// what a portable run keeps in its working folder instead. Each case runs
// with HOME and the XDG variables in a temporary folder.

#include "app/AppPaths.h"
#include "log/LogFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Each row sets the variables it tests through the process environment, while HOME,
// XDG_CONFIG_HOME and the working folder stay fixed from initTestCase for the whole run.
class TestAppPaths : public QObject
{
    Q_OBJECT
private:
    // Stands in for the user's home folder; its path replaces "@" in the expected values.
    QTemporaryDir m_home;
    // Becomes the working folder for the whole run, so "." in an expected value means this path.
    QTemporaryDir m_work;
    // Kept so cleanupTestCase can move back out of m_work before the temporary folders are
    // removed.
    QString m_startDir;

    // Joins a path under the temporary home; cleanPath folds any doubled separators or dot
    // segments, e.g. "config" gives "<home>/config".
    QString home(const QString &relative) const { return QDir::cleanPath(m_home.path() + QLatin1Char('/') + relative); }

    static void setOrUnset(const char *name, const QString &value)
    {
        // A null value unsets the variable while an empty one sets it to empty, which lets rows
        // tell "absent" from "set but empty", as the "empty switch" row needs.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }

    // "@" stands for the temporary home folder.
    QString expand(const QString &value) const
    {
        // A null value passes through unchanged so setOrUnset still unsets; otherwise a copy is
        // edited, e.g. "@/st" becomes "<home>/st".
        return value.isNull() ? value : QString(value).replace(QLatin1Char('@'), m_home.path());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_work.isValid());
        m_startDir = QDir::currentPath();
        // Switching folder here is what makes a portable run's "." land inside m_work.
        QVERIFY(QDir::setCurrent(m_work.path()));
        // Both variables point into the temporary home for every case, so the real user's folders
        // and user-dirs.dirs are never read.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home(QStringLiteral("config"))));
    }

    void cleanupTestCase() { QDir::setCurrent(m_startDir); }

    void logFolder_data()
    {
        QTest::addColumn<QString>("portable");
        QTest::addColumn<QString>("stateHome");
        QTest::addColumn<QString>("expected"); // "." is the working folder

        QTest::newRow("default") << QString() << QString() << "@/.local/state/velotune";
        QTest::newRow("XDG_STATE_HOME") << QString() << "@/st" << "@/st/velotune";
        // A relative XDG_STATE_HOME is treated as if unset, so the default under HOME is expected.
        QTest::newRow("relative XDG_STATE_HOME is ignored") << QString() << "st" << "@/.local/state/velotune";
        // Only an empty or "0" switch leaves portable mode off; the next two rows show that any
        // other value turns it on and the state home no longer matters.
        QTest::newRow("empty switch") << "" << "@/st" << "@/st/velotune";
        QTest::newRow("switch 0") << "0" << "@/st" << "@/st/velotune";
        QTest::newRow("portable") << "1" << "@/st" << ".";
        QTest::newRow("portable, any value") << "yes" << QString() << ".";
    }

    void logFolder()
    {
        QFETCH(QString, portable);
        QFETCH(QString, stateHome);
        QFETCH(QString, expected);
        setOrUnset("VELOTUNE_PORTABLE", portable);
        setOrUnset("XDG_STATE_HOME", expand(stateHome));
        // "." maps to m_work; any other expected value has "@" expanded.
        const QString folder = expected == QLatin1String(".") ? m_work.path() : expand(expected);

        QCOMPARE(LogFolder::portableRun(), expected == QLatin1String("."));
        QCOMPARE(LogFolder::filePath(QStringLiteral("main.dat")), folder + QStringLiteral("/main.dat"));
        // Besides naming the path, filePath must leave the folder created, which the isDir check
        // proves.
        QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
    }

    void defaultDownloadsFolder_data()
    {
        QTest::addColumn<bool>("portable");
        QTest::addColumn<QString>("userDirs"); // user-dirs.dirs line, none when null
        QTest::addColumn<bool>("userDirExists");
        QTest::addColumn<QString>("expected"); // "." is the working folder

        QTest::newRow("no user folder") << false << QString() << false << "@/Downloads";
        QTest::newRow("user folder")
            << false << "XDG_DOWNLOAD_DIR=\"$HOME/Telechargements\"" << true << "@/Telechargements";
        // A named folder that does not exist falls back to "@/Downloads", as does one equal to
        // home itself in the next row.
        QTest::newRow("user folder missing")
            << false << "XDG_DOWNLOAD_DIR=\"$HOME/Telechargements\"" << false << "@/Downloads";
        QTest::newRow("user folder is home") << false << "XDG_DOWNLOAD_DIR=\"$HOME/\"" << true << "@/Downloads";
        // A portable run ignores user-dirs.dirs and puts Downloads under the working folder.
        QTest::newRow("portable") << true << "XDG_DOWNLOAD_DIR=\"$HOME/Telechargements\"" << true
                                  << "./Downloads";
    }

    void defaultDownloadsFolder()
    {
        QFETCH(bool, portable);
        QFETCH(QString, userDirs);
        QFETCH(bool, userDirExists);
        QFETCH(QString, expected);
        setOrUnset("VELOTUNE_PORTABLE", portable ? QStringLiteral("1") : QString());
        // Removed first so a folder made by an earlier row cannot make "user folder missing" see
        // it as existing.
        QDir(home(QStringLiteral("Telechargements"))).removeRecursively();
        if (userDirExists)
            QVERIFY(QDir().mkpath(home(QStringLiteral("Telechargements"))));
        QVERIFY(QDir().mkpath(home(QStringLiteral("config"))));
        QFile dirs(home(QStringLiteral("config/user-dirs.dirs")));
        if (userDirs.isNull()) {
            // A null row means no file at all, so the previous row's file is deleted.
            dirs.remove();
        } else {
            QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Truncate leaves only this row's line, ended with a newline.
            dirs.write(userDirs.toUtf8() + '\n');
            dirs.close();
        }
        // "./Downloads" becomes m_work plus "/Downloads", since mid(1) keeps the slash.
        const QString folder = expected.startsWith(QLatin1Char('.')) ? m_work.path() + expected.mid(1)
                                                                      : expand(expected);

        // The expected values show the chosen base folder filling %1: the user folder, home, or
        // the working folder.
        QCOMPARE(AppPaths::defaultDownloadsFolder(QStringLiteral("%1/Downloads")), folder);
    }
};

// Builds only a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAppPaths)
#include "test_app_paths.moc"
