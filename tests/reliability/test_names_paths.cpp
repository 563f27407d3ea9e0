// Hostile titles and download folders: every file lands inside the chosen
// folder under a name the file system takes, the converter gets the paths
// intact, and no shell ever sees the text.
#include "SandboxFixture.h"

#include "downloads/DownloadPath.h"
#include "downloads/TabDownloads.h"
#include "downloads/Task.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A folder name with a double quote, a command substitution and a leading
// "-"; if any of it reached a shell, the file "pwned" would appear.
const QString hostileFolder = QStringLiteral("-y \"quoted\" $(touch pwned) `touch pwned` ; touch pwned");


// Lists every file below root, hidden and system ones included, as paths relative to root in
// sorted order, so a test can compare the whole tree with an exact list; a tree with no files
// gives an empty list.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    // Files without Dirs leaves folders out of the list, but Subdirectories still walks into every
    // folder, so a file that a title with slashes placed in a nested folder shows up with its
    // relative path.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    // Sorting makes the result independent of the order in which the iterator returns entries.
    files.sort();
    return files;
}
} // namespace

// One process holds the sandbox and the hostile folder for both tests, and every row writes into
// that same folder, so each row has to leave the folder empty for the next one.
class TestNamesPaths : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The hostile name has no slash, so it becomes exactly one folder below the temporary
        // directory; mkpath takes it literally.
        m_folder = m_dir.filePath(hostileFolder);
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(m_sandbox.start());
        QVERIFY(m_sandbox.prepareMedia({QStringLiteral("amberLan001")}));
    }

    void titles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("slashes") << "AC/DC - Back/In/Black";
        QTest::newRow("backslashes") << "a\\b\\c";
        QTest::newRow("parent folders") << "../../../etc/passwd";
        QTest::newRow("only dots") << "..";
        QTest::newRow("quotes") << "\"double\" 'single' `back`";
        QTest::newRow("shell text") << "$(touch pwned); rm -rf ~ | cat > x";
        QTest::newRow("leading dash") << "-i -y";
        // Newline, tab, \x01, \x1f and \x7f are all Other_Control characters, which the name check
        // below rejects.
        QTest::newRow("control characters") << QStringLiteral("line\nbreak\ttab\x01\x1f\x7f end");
        // U+202E is an Other_Format character, so it must not survive into the file name.
        QTest::newRow("bidi override") << QStringLiteral("Song \u202Egpj.exe");
        // All five characters are Other_Format, so nothing printable is left once they are
        // dropped, and the name must still be usable.
        QTest::newRow("zero-width only") << QStringLiteral("\u200B\u200C\u200D\u2060\uFEFF");
        // U+2028 is Separator_Line, U+2029 is Separator_Paragraph and U+0085 is Other_Control, one
        // case for each of the rejected categories.
        QTest::newRow("line separators") << QStringLiteral("one\u2028two\u2029three\u0085four");
        QTest::newRow("non-Latin") << QStringLiteral("Пётр Чайковский — 東京の夜 ♫ عربي");
        // 500 'a' characters are 500 bytes, well past the 255-byte limit checked below.
        QTest::newRow("500 Latin characters") << QString(500, QLatin1Char('a'));
        // U+6771 takes three UTF-8 bytes, so 500 of them make 1500 bytes, and a cut at the wrong
        // place would split a character.
        QTest::newRow("500 CJK characters") << QString(500, QChar(0x6771));
        // 250 characters outside the BMP are 500 UTF-16 units, which gives the row its name, and
        // 1000 UTF-8 bytes at four each.
        QTest::newRow("500 characters outside the BMP") << QString::fromUcs4(std::u32string(250, U'\U0001F3B5').c_str());
    }
    // The path the main window builds for a download of each title.
    void titles()
    {
        QFETCH(QString, title);
        // Each title is tried with no format and with mp3, because the appended extension changes
        // how many bytes remain for the title.
        for (const QString &format : {QString(), QStringLiteral("mp3")}) {
            const QString path = DownloadPath::buildPath(m_folder, title, format);
            const QFileInfo info(path);
            // The parent of the built path has to be the chosen folder itself, so a title that
            // made a subfolder or climbed out with ".." fails here.
            QCOMPARE(info.absolutePath(), QFileInfo(m_folder).absoluteFilePath());
            const QString name = info.fileName();
            QVERIFY(name != QLatin1String(".") && name != QLatin1String(".."));
            // toUcs4 yields whole code points, so a character outside the BMP is checked once, not
            // as two surrogate halves.
            for (const uint c : name.toUcs4()) {
                const QChar::Category category = QChar::category(c);
                QVERIFY2(category != QChar::Other_Control && category != QChar::Other_Format
                             && category != QChar::Separator_Line && category != QChar::Separator_Paragraph,
                         qPrintable(QStringLiteral("hidden character U+%1 in the name").arg(c, 4, 16, QLatin1Char('0'))));
            }
            // The file system takes the name: at most 255 bytes.
            QVERIFY2(QFile::encodeName(name).size() <= 255,
                     qPrintable(QStringLiteral("%1 bytes").arg(QFile::encodeName(name).size())));
            // Creating the file shows that the system accepts the name; removing it again keeps
            // the folder empty for the other format and for later rows.
            QFile file(path);
            QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
            file.close();
            QVERIFY(file.remove());
        }
        // After both formats the whole temporary tree must hold no file at all: nothing was
        // written beside, above or inside the folder.
        QCOMPARE(filesUnder(m_dir.path()), QStringList());
    }

    void conversions_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("format");
        QTest::newRow("shell text to mp3") << "$(touch pwned) \"x\" - y" << "audio" << "mp3";
        QTest::newRow("leading dash to ogg") << "-vn -f null" << "audio" << "ogg";
        QTest::newRow("long non-Latin to mp3") << QString(300, QChar(0x6771)) << "audio" << "mp3";
    }
    // Downloads converted into the hostile folder: the converter writes the
    // exact file asked for, and nothing else appears anywhere.
    void conversions()
    {
        QFETCH(QString, title);
        QFETCH(QString, quality);
        QFETCH(QString, format);
        QTemporaryDir cwd;
        QVERIFY(cwd.isValid());
        QVERIFY(QDir::setCurrent(cwd.path()));
        // The running count is kept on Task itself and not on a tab, so it is reset before each
        // new tab.
        Task::resetRunningCount();
        TabDownloads tab;
        const QString path = DownloadPath::buildPath(m_folder, title, format);
        QPointer<Task> task = tab.addTask(QString(), title, path, m_sandbox.streamUrl(QStringLiteral("amberLan001")),
                                          Task::StateWaiting, quality, format);
        QVERIFY(task);
        // The wait ends on any state that is neither running nor waiting, within 60 s; the exact
        // state is compared next, so a failure shows which one was reached.
        QTRY_VERIFY_WITH_TIMEOUT(task->state() != int(Task::StateRunning) && task->state() != int(Task::StateWaiting),
                                 60000);
        QCOMPARE(task->state(), int(Task::StateComplete));
        // The finished file must be exactly the requested path, which shows that the converter
        // received it intact.
        QCOMPARE(task->finishedFile(), path);
        QVERIFY(QFileInfo(path).size() > 0);
        // The converted file must be the only file under the whole temporary tree: no temporary
        // file is left over and no file sits under a shortened or split name.
        QCOMPARE(filesUnder(m_dir.path()), QStringList{QDir(m_dir.path()).relativeFilePath(path)});
        QCOMPARE(filesUnder(cwd.path()).filter(QStringLiteral("pwned")), QStringList());
        // Removing it empties the hostile folder for the next row.
        QVERIFY(QFile::remove(path));
    }

    void cleanupTestCase() { m_sandbox.stop(); }

private:
    // The temporary tree lives as long as the test object, so m_folder stays valid across all
    // rows.
    QTemporaryDir m_dir;
    QString m_folder;
    SandboxFixture m_sandbox;
};

QTEST_MAIN(TestNamesPaths)
#include "test_names_paths.moc"
