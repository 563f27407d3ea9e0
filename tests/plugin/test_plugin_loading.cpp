// Loading the plug-in libraries and the contract of the objects they make.
#include "app/PluginLoader.h"
#include "log/Log.h"
#include "velotune_config.h"

#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {
// Returns an empty list when the file cannot be opened, so a log that is not there yet counts as
// zero lines instead of failing. SkipEmptyParts drops the empty piece after a trailing newline.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// QStringList::filter is a case-sensitive substring match, so a log line counts once even if the
// text appears in it twice. The tests use this as a count of log entries.
QStringList linesContaining(const QString &path, const QString &text)
{
    return readLines(path).filter(text);
}

QString pluginFolder()
{
    return QDir(qEnvironmentVariable("VELOTUNE_BIN_DIR")).filePath(QStringLiteral("plugins"));
}
} // namespace

// QtTest runs these slots in declaration order on one object. initTestCase sets the current
// directory, the GUI log and m_factories, and every later slot depends on them. objectsShareOneLog
// also counts the objects made by metaObjectContract before it.
class TestPluginLoading : public QObject
{
    Q_OBJECT
private slots:
    // The current directory must be set before any plug-in object is made, because the plug-in's
    // log is opened relative to it. The logger must be registered before load so the loader's
    // messages land in main.dat, which skipsWhatDoesNotLoad reads back.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // getInstance opens "yt.dat" in the current directory.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        LoggerEngine::instance()->addLogger(QStringLiteral("GUI"), m_dir.filePath(QStringLiteral("main.dat")), true,
                                            true, true);
        // The built-in plug-in and the yt-dlp one, each known by its file name.
        QStringList names;
        // The third argument is filled in step with the returned list, and the code below relies
        // on that. The name at index i belongs to the factory at index i.
        const QList<SearchPluginFactory> all = PluginLoader::load(&m_owner, pluginFolder(), &names);
        QCOMPARE(all.size(), 2);
        QCOMPARE(names.size(), 2);
        QVERIFY(names.contains(QStringLiteral("kestrel")));
        QVERIFY(names.contains(QStringLiteral("yt-dlp")));
        // Only the built-in plug-in's factory is kept, and later slots call m_factories.first().
        // For example, if names is {"yt-dlp", "kestrel"}, indexOf gives 1 and all.at(1) is taken.
        m_factories = {all.at(names.indexOf(QStringLiteral("kestrel")))};
    }

    // Builds a folder of decoys next to one good copy. Only libkestrel-p.so may produce a factory.
    void skipsWhatDoesNotLoad()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // QVERIFY inside this lambda returns from the lambda only. A failed open is still recorded
        // as a failure, but the test function carries on.
        auto put = [&](const QString &name, const QByteArray &bytes) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        // These two files carry the "-p.so" ending, so the loader tries them, but neither is a
        // library.
        put(QStringLiteral("broken-p.so"), "not a library");
        put(QStringLiteral("empty-p.so"), QByteArray());
        // A real library copied under a candidate name. The count check below expects it to yield
        // no factory.
        QVERIFY(QFile::copy(QStringLiteral(NOFACTORY_LIBRARY), folder.filePath(QStringLiteral("libnofactory-p.so"))));
        const QString valid = folder.filePath(QStringLiteral("libkestrel-p.so"));
        QVERIFY(QFile::copy(QStringLiteral(KESTREL_LIBRARY), valid));
        // Right library, wrong names; a folder with a matching name.
        QVERIFY(QFile::copy(QStringLiteral(KESTREL_LIBRARY), folder.filePath(QStringLiteral("libkestrel.so"))));
        QVERIFY(QFile::copy(QStringLiteral(KESTREL_LIBRARY), folder.filePath(QStringLiteral("libkestrel-p.so.bak"))));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub-p.so")));

        QObject owner;
        const QList<SearchPluginFactory> factories = PluginLoader::load(&owner, folder.path());
        // Exactly one factory, from the good copy. The broken files, the factory-less library, the
        // wrongly named copies and the folder all add nothing.
        QCOMPARE(factories.size(), 1);

        const QString log = m_dir.filePath(QStringLiteral("main.dat"));
        const QStringList found = linesContaining(log, QStringLiteral("Find plugins in path: "));
        QVERIFY(!found.isEmpty());
        // found.last() is used because initTestCase already logged a search of the real plug-in
        // folder. The expected tail is a tab, the message, two spaces, the quoted path and a
        // trailing space.
        QVERIFY2(found.last().endsWith(QStringLiteral("\t Find plugins in path:  \"%1\" ").arg(folder.path())),
                 qPrintable(found.last()));
        // Filtering by this folder's path first leaves out the "Load plugin" lines that
        // initTestCase logged for the real plug-in folder.
        const QStringList loaded = linesContaining(log, folder.path()).filter(QStringLiteral("Load plugin "));
        QCOMPARE(loaded.size(), 1);
        QVERIFY2(loaded.first().endsWith(QStringLiteral("\t Load plugin  \"%1\" ").arg(valid)), qPrintable(loaded.first()));

        // The libraries stay with their owner, loaded.
        QCOMPARE(owner.findChildren<QLibrary *>().size(), 4);
    }

    // A folder that does not exist and an empty path both give no factories and log no search
    // line. This shows the loader returns before it logs the search.
    void missingFolderLoadsNothing()
    {
        // The count is taken before the calls, not compared with zero, because earlier slots
        // already wrote "Find plugins" lines.
        const int before = linesContaining(m_dir.filePath(QStringLiteral("main.dat")), QStringLiteral("Find plugins")).size();
        QObject owner;
        QVERIFY(PluginLoader::load(&owner, m_dir.filePath(QStringLiteral("no-such-folder"))).isEmpty());
        QVERIFY(PluginLoader::load(&owner, QString()).isEmpty());
        QCOMPARE(linesContaining(m_dir.filePath(QStringLiteral("main.dat")), QStringLiteral("Find plugins")).size(), before);
    }

    void metaObjectContract()
    {
        // Each factory call returns a new object owned by the caller. The unique_ptr deletes it
        // when the slot ends, and that writes the destructor entry counted in objectsShareOneLog.
        std::unique_ptr<ISearchPlugin> plugin(m_factories.first()());
        QVERIFY(plugin);
        const QMetaObject *meta = plugin->metaObject();
        QCOMPARE(meta->className(), "YouTubeSearch");
        // The direct superclass is QObject. qobject_cast to ISearchPlugin therefore succeeds only
        // through the interface declared with VELOTUNE_PLUGIN_IID, not through inheritance seen by
        // the meta-object.
        QCOMPARE(meta->superClass(), &QObject::staticMetaObject);
        QCOMPARE(qobject_cast<ISearchPlugin *>(plugin.get()), plugin.get());
        QVERIFY(QString::fromLatin1(VELOTUNE_PLUGIN_IID).endsWith(QStringLiteral(".ISearchPlugin")));

        // One expected meta method: its kind, its normalized signature as moc stores it, and its
        // parameter names in order.
        struct Method
        {
            QMetaMethod::MethodType type;
            const char *signature;
            QList<QByteArray> names;
        };
        const QList<Method> expected{
            {QMetaMethod::Signal, "_fireStartSearch()", {}},
            {QMetaMethod::Signal, "_fireSearchComplete(int)", {"count"}},
            {QMetaMethod::Signal, "_fireRecordFound(QString,QString,double,QString,QString)",
             {"artist", "title", "time", "link", "videoId"}},
            {QMetaMethod::Signal, "_fireSearchError(int)", {"iErrorCode"}},
            {QMetaMethod::Signal, "_fireSearchStoped()", {}},
            {QMetaMethod::Signal, "findLink(QString)", {"link"}},
            {QMetaMethod::Signal, "getLinkError(QString)", {"link"}},
            {QMetaMethod::Signal, "_fireSearchFailed(QString)", {"reason"}},
            {QMetaMethod::Slot, "StartSearch(QString)", {"query"}},
            {QMetaMethod::Slot, "StopSearch(bool)", {"wait"}},
            {QMetaMethod::Slot, "addToThread(QThread*)", {"thread"}},
            {QMetaMethod::Slot, "getLinkById(QString)", {"id"}},
        };
        // methodOffset skips the methods inherited from QObject. Only the class's own twelve
        // methods are compared, so an added or removed signal or slot fails here.
        QCOMPARE(meta->methodCount() - meta->methodOffset(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            // Indexing from the offset makes the order of expected significant. moc lists the
            // signals first and then the slots, each in declaration order.
            const QMetaMethod method = meta->method(meta->methodOffset() + i);
            QCOMPARE(method.methodSignature(), QByteArray(expected[i].signature));
            QCOMPARE(method.methodType(), expected[i].type);
            QCOMPARE(method.parameterNames(), expected[i].names);
            // Access is checked only for slots, so that each can be invoked by name from outside.
            // Signals' access is not compared.
            if (expected[i].type == QMetaMethod::Slot)
                QCOMPARE(method.access(), QMetaMethod::Public);
        }
    }

    void objectsShareOneLog()
    {
        // Resolves into m_dir because initTestCase made it the current directory.
        const QString log = m_dir.filePath(QStringLiteral("yt.dat"));
        {
            // Each call makes a new object; the log is opened by the first only.
            std::unique_ptr<ISearchPlugin> first(m_factories.first()());
            std::unique_ptr<ISearchPlugin> second(m_factories.first()());
            QVERIFY(first.get() != second.get());
        }
        std::unique_ptr<ISearchPlugin> third(m_factories.first()());
        third.reset();
        // third was made after every earlier object was gone, yet there is still one start line.
        // The log is therefore opened once per process, not once per live object.
        QCOMPARE(linesContaining(log, QStringLiteral("<< Start Logging >>")).size(), 1);
        // Objects made by earlier tests are in the same log.
        QVERIFY(linesContaining(log, QStringLiteral("--> \"YouTubeSearch::YouTubeSearch\"")).size() >= 3);
        // Equal constructor and destructor counts hold only because every object made so far,
        // third included, has been deleted by this point.
        QCOMPARE(linesContaining(log, QStringLiteral("--> \"ISearchPlugin::~ISearchPlugin\"")).size(),
                 linesContaining(log, QStringLiteral("--> \"YouTubeSearch::YouTubeSearch\"")).size());
        // The plug-in keeps its own log: nothing of it in the program's.
        QVERIFY(linesContaining(m_dir.filePath(QStringLiteral("main.dat")), QStringLiteral("YouTubeSearch")).isEmpty());
    }

    // No search has been started, so neither stop has anything to wait for.
    void stopWhileIdleReturnsAtOnce()
    {
        std::unique_ptr<ISearchPlugin> plugin(m_factories.first()());
        QSignalSpy stopped(plugin.get(), SIGNAL(_fireSearchStoped()));
        QElapsedTimer timer;
        timer.start();
        plugin->StopSearch(false);
        plugin->StopSearch(true);
        QVERIFY(timer.elapsed() < 400);
        // QSignalSpy connects directly. Two entries without an event loop mean each StopSearch
        // call emits the signal synchronously, once per call.
        QCOMPARE(stopped.size(), 2);
    }

private:
    // Current directory of the process and home of both logs. It is destroyed last of these
    // members, after m_owner and m_factories.
    QTemporaryDir m_dir;
    // Parent for what load creates in initTestCase. It lives as long as the test object, so the
    // libraries behind m_factories stay with it.
    QObject m_owner;
    QList<SearchPluginFactory> m_factories;
};

// Runs the slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestPluginLoading)
#include "test_plugin_loading.moc"
