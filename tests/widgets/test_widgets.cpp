/*
 * Widget tests for CustomMsgBox, DialogFolderChanger and WebView, reaching into each widget
 * through child widgets found by object name. Modal exec calls are driven by zero-delay
 * single-shot timers that click a button once the event loop runs. A longer timer rejects the
 * dialog, so a button that does nothing fails the test instead of hanging the run. Folder listings
 * come from a QFileSystemModel that fills in the background, so checks on it poll with QTRY_*
 * waits.
 */
#include "widgets/CustomMsgBox.h"
#include "widgets/DialogFolderChanger.h"
#include "widgets/WebView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QTreeView>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

class TestWidgets : public QObject
{
    Q_OBJECT
private slots:
    // Types 1 to 3 each have their own title and text; 0 and any value outside 0..3 fall back to
    // the About box, whose text names the application.
    void msgBoxContentsByType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("warning") << 1 << "Warning" << "Warning text";
        QTest::newRow("successful") << 2 << "Successful" << "SUCCESSFUL text";
        QTest::newRow("error") << 3 << "Error" << "Error text";
        QTest::newRow("about") << 0 << "About" << QString();
        QTest::newRow("unknown shows about") << 7 << "About" << QString();
        QTest::newRow("negative shows about") << -1 << "About" << QString();
    }

    void msgBoxContentsByType()
    {
        QFETCH(int, type);
        QFETCH(QString, title);
        QFETCH(QString, message);
        CustomMsgBox box(type);
        QCOMPARE(box.findChild<QLabel *>(QStringLiteral("titleTextLabel"))->text(), title);
        QCOMPARE(box.findChild<QPushButton *>(QStringLiteral("somePushButton"))->text(), QStringLiteral("OK"));
        // Every type, including the fallback, must show an icon.
        QVERIFY(!box.findChild<QLabel *>(QStringLiteral("labelIcon"))->pixmap(Qt::ReturnByValue).isNull());
        if (!message.isEmpty())
            QCOMPARE(box.text(), message);
        else
            QVERIFY(box.text().contains(QCoreApplication::applicationName()));
        // type() reports the type after the fallback, so 7 and -1 both read back as 0.
        QCOMPARE(box.type(), type >= 0 && type <= 3 ? type : 0);
    }

    // The width follows the longer line, whichever line it is.
    void msgBoxWidthFollowsWidestLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("widest");
        QTest::newRow("long line first") << "There are no search plugins!\nPlease reinstall program"
                                         << "There are no search plugins!";
        QTest::newRow("long line last") << "Short\nA much longer second line of text" << "A much longer second line of text";
        QTest::newRow("single line") << "One line only" << "One line only";
    }

    void msgBoxWidthFollowsWidestLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, widest);
        CustomMsgBox box(CustomMsgBox::Warning);
        box.setText(text);
        auto *label = box.findChild<QLabel *>(QStringLiteral("msgTextLabel"));
        auto *icon = box.findChild<QLabel *>(QStringLiteral("labelIcon"));
        // The expected width is the icon's width plus the advance of the widest line plus a fixed
        // 75. For example, a 48 px icon and a 200 px line give 323. Minimum and maximum are both
        // set to it, so the box has a fixed width.
        const int expected = icon->width() + QFontMetrics(label->font()).horizontalAdvance(widest) + 75;
        QCOMPARE(box.minimumWidth(), expected);
        QCOMPARE(box.maximumWidth(), expected);
        QCOMPARE(box.text(), text);
    }

    // The click is queued with a zero delay, so it runs inside exec's event loop. The guard
    // rejects after 5 s. If the guard is still active after exec returns, the OK button ended
    // exec, not the guard.
    void msgBoxOkButtonEndsExec()
    {
        CustomMsgBox box(CustomMsgBox::Successful);
        QTimer::singleShot(0, &box, [&box] {
            box.findChild<QPushButton *>(QStringLiteral("somePushButton"))->click();
        });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, &box, [&box] { box.done(QDialog::Rejected); });
        guard.start(5000);
        box.exec();
        QVERIFY(guard.isActive());
        QVERIFY(!box.isVisible());
    }

    // The static show refuses while any box exists, and a box closing while
    // another stays open must not lift that.
    void staticShowIsOneAtATime()
    {
        // exists() must follow every live box, not only the last one made: deleting the second of
        // two leaves it true.
        QVERIFY(!CustomMsgBox::exists());
        auto *first = new CustomMsgBox(CustomMsgBox::Warning);
        auto *second = new CustomMsgBox(CustomMsgBox::Error);
        QVERIFY(CustomMsgBox::exists());
        delete second;
        QVERIFY(CustomMsgBox::exists());

        // Every 10 ms the probe looks for any visible CustomMsgBox other than first. showMessage,
        // called while first exists, must show nothing and return at once.
        bool anotherShown = false;
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&anotherShown, first] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w != first && qobject_cast<CustomMsgBox *>(w) && w->isVisible())
                    anotherShown = true;
        });
        probe.start(10);
        CustomMsgBox::showMessage(CustomMsgBox::About, nullptr); // returns at once
        QTest::qWait(50);
        QVERIFY(!anotherShown);
        delete first;
        QVERIFY(!CustomMsgBox::exists());

        // With no box left, the static show runs one modally.
        QTimer::singleShot(50, this, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<CustomMsgBox *>(w); box && box->isVisible())
                    box->findChild<QPushButton *>(QStringLiteral("somePushButton"))->click();
        });
        // With no box alive, showMessage blocks until the timer's click closes its box. Returning
        // in under 5 s shows the click ended it, and exists() being false shows the box was
        // destroyed on closing.
        QElapsedTimer timer;
        timer.start();
        CustomMsgBox::showMessage(CustomMsgBox::About, nullptr);
        QVERIFY(timer.elapsed() < 5000);
        QVERIFY(!CustomMsgBox::exists());
    }

    // The folder holds a subfolder, a file and a symbolic link to that subfolder; only "music" may
    // be listed, so both the file and the link are filtered out.
    void folderChooserListsFoldersOnly()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("music/rock")));
        QFile file(dir.filePath(QStringLiteral("song.mp3")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("music")), dir.filePath(QStringLiteral("link"))));

        DialogFolderChanger dialog;
        auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(tree);
        dialog.setPath(dir.path());
        auto *model = qobject_cast<QFileSystemModel *>(tree->model());
        QVERIFY(model);
        // Columns 1 to 3 of the file system model (size, type, date) are hidden, leaving names
        // only.
        for (int column = 1; column <= 3; ++column)
            QVERIFY(tree->isColumnHidden(column));

        const QModelIndex parent = model->index(dir.path());
        // Expanding makes the model fetch the folder's children; without it rowCount(parent) would
        // stay 0.
        tree->expand(parent); // as the user opening the folder
        QTRY_VERIFY_WITH_TIMEOUT(model->rowCount(parent) > 0, 5000);
        QTest::qWait(100); // let the model finish the directory
        QStringList names;
        for (int row = 0; row < model->rowCount(parent); ++row)
            names << model->index(row, 0, parent).data().toString();
        QCOMPARE(names, QStringList{QStringLiteral("music")});
    }

    // The checks run inside exec's event loop from a zero-delay timer, since the listing fills
    // only while events are processed. The 8 s timer rejects the dialog if the lambda never gets
    // that far.
    void folderChooserOpenedWithoutPathListsFolders()
    {
        DialogFolderChanger dialog;
        auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(tree);
        QCOMPARE(dialog.path(), QString());
        QTimer::singleShot(0, &dialog, [&] {
            auto *model = qobject_cast<QFileSystemModel *>(tree->model());
            QVERIFY(model);
            QTRY_VERIFY_WITH_TIMEOUT(model->rowCount(tree->rootIndex()) > 0, 5000);
            dialog.reject();
        });
        QTimer::singleShot(8000, &dialog, &QDialog::reject);
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        // The model is still present after the dialog has closed.
        QVERIFY(tree->model());
    }

    // WebView creates its QWebView only when first shown. While hidden inside a shown window it
    // has not started and view() is null. Showing it creates a view that delegates all links and
    // loads the start URL.
    void webViewStartsItsEngineWhenFirstShownAndDelegatesLinks()
    {
        QWidget window;
        window.resize(400, 300);
        auto *layout = new QVBoxLayout(&window);
        auto *view = new WebView(&window);
        layout->addWidget(view);
        view->setStartUrl(QUrl(QStringLiteral("about:blank")));
        view->setDelegateLinks(true);
        view->hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 5000));
        QVERIFY(!view->hasStarted());
        QVERIFY(!view->view());

        view->show();
        auto *web = qobject_cast<QWebView *>(view->view());
        QVERIFY(web);
        QCOMPARE(web->page()->linkDelegationPolicy(), QWebPage::DelegateAllLinks);
        QTRY_COMPARE_WITH_TIMEOUT(web->url(), QUrl(QStringLiteral("about:blank")), 5000);

        // A click on a link is reported, not followed.
        QSignalSpy clicked(view, &WebView::linkClicked);
        QSignalSpy loads(web, &QWebView::loadFinished);
        web->setHtml(QStringLiteral("<body style='margin:0'><a id='a' href='http://example.invalid/page' "
                                    "style='display:block;width:200px;height:100px'>song</a></body>"));
        QTRY_VERIFY_WITH_TIMEOUT(loads.count() > 0, 5000);
        // The view must reach its laid-out size first, so the link's geometry matches where the
        // click lands.
        QTRY_COMPARE_WITH_TIMEOUT(web->size(), view->size(), 5000); // laid out
        const QPoint at = web->page()->mainFrame()->findFirstElement(QStringLiteral("#a")).geometry().center();
        QTest::mouseClick(web, Qt::LeftButton, Qt::NoModifier, at);
        QTRY_COMPARE_WITH_TIMEOUT(clicked.count(), 1, 5000);
        QCOMPARE(clicked.first().first().toUrl(), QUrl(QStringLiteral("http://example.invalid/page")));
        // The click is reported through linkClicked, and the page does not navigate to the target.
        QVERIFY(web->url() != QUrl(QStringLiteral("http://example.invalid/page")));
    }

    // A set path reads back unchanged, accepting without touching the tree keeps it, and setting a
    // folder that doesn't exist clears path() to an empty string.
    void folderChooserPathRoundTrip()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("a/b"));
        QVERIFY(QDir().mkpath(target));

        DialogFolderChanger dialog;
        QCOMPARE(dialog.path(), QString());
        dialog.setPath(target);
        QCOMPARE(dialog.path(), target);

        // Accepting without touching the tree gives back the folder that was set.
        QTimer::singleShot(0, &dialog, [&dialog] {
            dialog.findChild<QPushButton *>(QStringLiteral("acceptButton"))->click();
        });
        QTimer::singleShot(5000, &dialog, &QDialog::reject);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.path(), target);

        dialog.setPath(dir.filePath(QStringLiteral("missing")));
        QCOMPARE(dialog.path(), QString());
    }

    // The folders are listed in the background; the chooser still ends up
    // showing the folder it was given, deep in a long list of siblings.
    void folderChooserRevealsTheFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The %1 argument is padded to three digits with zeros, so i = 7 gives f007 and the target
        // sits under f250 among 300 siblings.
        for (int i = 0; i < 300; ++i)
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'))));
        const QString target = dir.filePath(QStringLiteral("f250/inner/deep"));
        QVERIFY(QDir().mkpath(target));

        DialogFolderChanger dialog;
        auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(tree);
        dialog.setPath(target);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The folder counts as shown only when it is the current index and its rectangle lies
        // fully inside the viewport, that is, once it has been scrolled into view.
        const auto shown = [&] {
            const QModelIndex current = tree->currentIndex();
            return current.isValid() && current.data(QFileSystemModel::FilePathRole).toString() == target
                && tree->viewport()->rect().contains(tree->visualRect(current));
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown(), 5000);
        QTest::qWait(500); // later listings must not move it away again
        QVERIFY(shown());
        QCOMPARE(dialog.path(), target);
    }
};

QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
