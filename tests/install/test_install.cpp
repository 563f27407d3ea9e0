// An installed copy: `cmake --install` into a temporary prefix gives a tree
// that holds the program, its tools, plug-in, web view module and desktop
// files (valid by the freedesktop validators) and nothing of the tests; the
// installed program, started from an unrelated empty folder with a stored
// query, loads the installed plug-in, searches through the installed sandbox
// and keeps its logs in the user's state folder, writing nothing into the
// folder it was started from.

#include "tests/support/SandboxFixture.h"
#include "tests/support/SandboxProcess.h"
#include "velotune_config.h"

#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Taken from the build configuration; it names the desktop entry, metainfo and icon files that the
// install must contain.
const QString kAppId = QStringLiteral(VELOTUNE_APP_ID);

QString readFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, so the log checks below keep polling or fail
    // instead of raising an error.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs a tool to its end; its output (both channels) goes to *output.
int run(const QString &program, const QStringList &arguments, QString *output, int msec = 60000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // On timeout the tool is killed and given 5 s to exit, and *output gets a note instead of the
    // tool's text.
    if (!process.waitForFinished(msec)) {
        process.kill();
        process.waitForFinished(5000);
        *output = QStringLiteral("did not finish: ") + program;
        return -1;
    }
    *output = QString::fromLocal8Bit(process.readAll());
    // A crash also yields -1, so callers can require exactly 0.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT
private:
    // The install prefix, made once for the whole test case and removed with this object.
    QTemporaryDir m_prefix;
    QString path(const QString &relative) const { return m_prefix.filePath(relative); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        QString output;
        // Installs the already built tree into the prefix with a 120 s limit; a nonzero code fails
        // initTestCase, and with it every test function.
        const int code = run(QStringLiteral(VELOTUNE_CMAKE_COMMAND),
                             {QStringLiteral("--install"), QStringLiteral(VELOTUNE_BUILD_DIR), QStringLiteral("--prefix"),
                              m_prefix.path()},
                             &output, 120000);
        QVERIFY2(code == 0, qPrintable(output));
    }

    void treeHoldsTheProductOnly()
    {
        const QStringList expected = {
            QStringLiteral("bin/velotune"),
            QStringLiteral("bin/velotune-search"),
            QStringLiteral("bin/velotune-sandbox"),
            QStringLiteral("lib/velotune/libvelotune-webview.so"),
            QStringLiteral("lib/velotune/plugins/libkestrel-p.so"),
            QStringLiteral("lib/velotune/plugins/libyt-dlp-p.so"),
            QStringLiteral("share/applications/%1.desktop").arg(kAppId),
            QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId),
            QStringLiteral("share/icons/hicolor/16x16/apps/%1.png").arg(kAppId),
            QStringLiteral("share/icons/hicolor/48x48/apps/%1.png").arg(kAppId),
            QStringLiteral("share/icons/hicolor/256x256/apps/%1.png").arg(kAppId),
            QStringLiteral("share/man/man1/velotune.1"),
            QStringLiteral("share/man/man1/velotune-search.1"),
            QStringLiteral("share/man/man1/velotune-sandbox.1"),
        };
        for (const QString &file : expected)
            QVERIFY2(QFileInfo(path(file)).isFile(), qPrintable(file));
        // The three programs must also carry execute permission, not just exist.
        for (const QString &program : {QStringLiteral("velotune"), QStringLiteral("velotune-search"),
                                       QStringLiteral("velotune-sandbox")})
            QVERIFY(QFileInfo(path(QStringLiteral("bin/") + program)).isExecutable());

        // Walks every file under the prefix, so a test program, benchmark or quiet-p plug-in
        // anywhere in it fails the check and is named in the message.
        QDirIterator it(m_prefix.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = QFileInfo(it.next()).fileName();
            QVERIFY2(!name.startsWith(QLatin1String("test_")) && !name.startsWith(QLatin1String("bench"))
                         && !name.contains(QLatin1String("quiet-p")),
                     qPrintable(it.filePath()));
        }
    }

    void desktopFilesPassTheValidators_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("desktop entry") << "desktop-file-validate"
                                       << QStringList{path(QStringLiteral("share/applications/%1.desktop").arg(kAppId))};
        QTest::newRow("AppStream data")
            << "appstreamcli"
            << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net"),
                           path(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId))};
    }

    void desktopFilesPassTheValidators()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, arguments);
        // The validator must be on PATH; a missing one fails the row rather than skipping it.
        const QString program = QStandardPaths::findExecutable(tool);
        QVERIFY2(!program.isEmpty(), qPrintable(tool + QStringLiteral(" is missing (scripts/deps.sh installs it)")));
        QString output;
        const int code = run(program, arguments, &output);
        QVERIFY2(code == 0, qPrintable(output));
    }

    void runsFromAnEmptyFolderWithLogsInTheStateFolder()
    {
        QTemporaryDir home, work;
        QVERIFY(home.isValid() && work.isValid());
        const QString runtime = home.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime));
        // Owner-only access, as an XDG runtime folder is expected to have.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        {
            // Settings with one stored query, placed where the program reads them under the
            // XDG_CONFIG_HOME set below; the test expects a search for it after start.
            QSettings store(home.filePath(QStringLiteral(".config/Brisklane Company/Velotune.conf")),
                            QSettings::IniFormat);
            store.beginWriteArray(QStringLiteral("Queries"), 1);
            store.setArrayIndex(0);
            store.setValue(QStringLiteral("Query"), QStringLiteral("amber lanterns"));
            store.setValue(QStringLiteral("ID"), false);
            store.endArray();
            // The yt-dlp source would search the real service; this run is
            // the built-in source's.
            store.setValue(QStringLiteral("SearchSources/yt-dlp"), false);
            store.sync();
            QCOMPARE(store.status(), QSettings::NoError);
        }

        // The installed sandbox, not the build's (SandboxProcess takes the
        // folder it starts from this variable).
        qputenv("VELOTUNE_BIN_DIR", QFile::encodeName(path(QStringLiteral("bin"))));
        SandboxProcess sandbox;
        QVERIFY(sandbox.start());

        QProcessEnvironment env = sandbox.proxyEnvironment();
        // Drops variables that the test run or the caller's session may carry, including the one
        // just set for the sandbox, so the program runs only with the temporary home's folders and
        // the sandbox's proxy settings.
        for (const char *name : {"VELOTUNE_PORTABLE", "XDG_STATE_HOME", "VELOTUNE_BIN_DIR", "VELOTUNE_SOURCE_DIR",
                                 "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // The single-instance guard lives in the temporary folder.
        env.insert(QStringLiteral("TMPDIR"), home.path());
        // With no display the program runs offscreen; with one, any inherited platform choice is
        // removed.
        if (env.value(QStringLiteral("DISPLAY")).isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        else
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));

        QProcess program;
        program.setProgram(path(QStringLiteral("bin/velotune")));
        // The working folder is empty and is checked afterwards to still be empty.
        program.setWorkingDirectory(work.path());
        program.setProcessEnvironment(env);
        // The program's output goes straight to the test's own output.
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start();
        QVERIFY(program.waitForStarted(5000));

        // With XDG_STATE_HOME removed, the state folder falls back to HOME/.local/state, as the
        // XDG base directory rules define.
        const QString state = home.filePath(QStringLiteral(".local/state/velotune"));
        const auto log = [&] { return readFile(state + QStringLiteral("/main.dat")); };
        // Also stops when the program exits, so a crash shows the log tail at once instead of
        // waiting 60 s.
        QTRY_VERIFY_WITH_TIMEOUT(log().contains(QStringLiteral("Search completed. Found 3 tracks"))
                                     || program.state() != QProcess::Running,
                                 60000);
        QVERIFY2(log().contains(QStringLiteral("Search completed. Found 3 tracks")), qPrintable(log().right(3000)));
        // The plug-in must be loaded from the installed prefix, given as an absolute path.
        QVERIFY2(log().contains(QStringLiteral("Load plugin  \"%1\"")
                                    .arg(QDir(path(QStringLiteral("lib/velotune/plugins/libkestrel-p.so"))).absolutePath())),
                 qPrintable(log().left(3000)));
        QVERIFY(readFile(state + QStringLiteral("/yt.dat")).contains(QStringLiteral("YouTubeSearch::StartSearch")));
        // The default download folder is made under the home folder.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(home.filePath(QStringLiteral("Downloads"))).isDir(), 5000);

        // After terminate the program must exit normally with code 0 and close its log.
        program.terminate();
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(log().trimmed().endsWith(QStringLiteral("<< End Logging >>")));

        // Hidden and system entries count too; nothing at all may appear in the working folder.
        const QStringList left = QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                             | QDir::NoDotAndDotDot);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        // No log may be written into the home folder itself either.
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("main.dat"))));
        QVERIFY(sandbox.stop());
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
