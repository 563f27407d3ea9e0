#include "tabs/Completer.h"
#include "tabs/CompleterComboBox.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/SandboxFixture.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QtTest>

namespace {
const int waitMs = 10000;
}

// Suggestions as the user gets them: typed into the search box, answered
// by the sandbox's suggestion service.
class TestCompleter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void onlyTheLatestTextIsAnswered();
    void typedTextIsEncoded();
    void chosenSuggestionIsActivated_data();
    void chosenSuggestionIsActivated();
    void accentedNames_data();
    void accentedNames();
    void unusableAnswerAddsNothing_data();
    void unusableAnswerAddsNothing();

private:
    void type(const QString &strText);
    QStringList lines() const;
    void waitForAnswer(int nEdits);

    SandboxFixture m_sandbox;
    CompleterComboBox *m_box = nullptr;
    QSignalSpy *m_answers = nullptr;
};

void TestCompleter::initTestCase()
{
    QVERIFY(m_sandbox.start());
}

void TestCompleter::init()
{
    m_sandbox.reset();
    m_box = new CompleterComboBox;
    m_box->show();
    m_answers = new QSignalSpy(m_box->suggestions()->findChild<QNetworkAccessManager *>(),
                               SIGNAL(finished(QNetworkReply *)));
}

void TestCompleter::cleanup()
{
    delete m_answers;
    delete m_box;
    m_box = nullptr;
}

// Key presses carrying the text, so letters without a key code of their
// own can be typed too.
void TestCompleter::type(const QString &strText)
{
    for (const QChar ch : strText) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(m_box->lineEdit(), &press);
        QApplication::sendEvent(m_box->lineEdit(), &release);
    }
}

QStringList TestCompleter::lines() const
{
    QStringList result;
    const QAbstractItemModel *model = m_box->suggestions()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        result.append(model->index(row, 0).data().toString());
    return result;
}

// Each edit sends one request and aborts the one before it; every request
// reports finished, the aborted ones included.
void TestCompleter::waitForAnswer(int nEdits)
{
    QTRY_COMPARE_WITH_TIMEOUT(m_answers->count(), nEdits, waitMs);
}

void TestCompleter::onlyTheLatestTextIsAnswered()
{
    // Slow answers, so the earlier requests are still out when the next
    // letter comes.
    m_sandbox.setLatency(300);
    type(QStringLiteral("co"));
    QTest::qWait(100);
    type(QStringLiteral("p"));

    const QStringList expected{QStringLiteral("Copper Foxes"),
                               QStringLiteral("Copper Foxes Static Season Rock & Roll Weather"),
                               // No album: both blanks stay.
                               QStringLiteral("Copper Foxes  Rock and Roll Static")};
    QTRY_COMPARE_WITH_TIMEOUT(lines(), expected, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_box->suggestions()->popup()->isVisible(), waitMs);
    QCOMPARE(m_box->suggestions()->maxVisibleItems(), expected.size());

    // The answers to "c" and "co" (which would list "Brass Comets") never
    // show up, not even after they were due.
    QTest::qWait(700);
    QCOMPARE(lines(), expected);
    const QList<SandboxRequest> asked = m_sandbox.requests(QStringLiteral("/search/autocomplete"));
    QVERIFY(!asked.isEmpty());
    QCOMPARE(asked.last().queryItems().queryItemValue(QStringLiteral("q")), QStringLiteral("cop"));
}

void TestCompleter::typedTextIsEncoded()
{
    const QString typed = QStringLiteral("AC/DC & Co #1 +x");
    type(typed);
    waitForAnswer(typed.size());
    // On a slow run the request for the whole text can reach the log after
    // the answers were counted.
    const auto lastAsked = [this] {
        const QList<SandboxRequest> asked = m_sandbox.requests(QStringLiteral("/search/autocomplete"));
        return asked.isEmpty() ? SandboxRequest() : asked.last();
    };
    QTRY_COMPARE_WITH_TIMEOUT(lastAsked().queryItems().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
                              typed, waitMs);
    const SandboxRequest request = lastAsked();
    QCOMPARE(request.host, QStringLiteral("www.last.fm"));
    QCOMPARE(request.queryItems().queryItemValue(QStringLiteral("force")), QStringLiteral("1"));
}

void TestCompleter::chosenSuggestionIsActivated_data()
{
    QTest::addColumn<bool>("mouse");
    QTest::newRow("return") << false;
    QTest::newRow("mouse click") << true;
}

// Either way of choosing starts exactly one search with the chosen text.
void TestCompleter::chosenSuggestionIsActivated()
{
    QFETCH(bool, mouse);
    QSignalSpy activated(m_box, SIGNAL(activated(QString)));
    m_box->setFocus();
    type(QStringLiteral("cop"));
    QAbstractItemView *popup = m_box->suggestions()->popup();
    QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), waitMs);
    if (mouse) {
        const QModelIndex first = popup->model()->index(0, 0);
        QTest::mouseClick(popup->viewport(), Qt::LeftButton, Qt::NoModifier, popup->visualRect(first).center());
    } else {
        QTest::keyClick(popup, Qt::Key_Down);
        // The pop-up takes the press; it is gone by the release, which goes
        // to the box.
        QTest::keyPress(popup, Qt::Key_Return);
        QTest::keyRelease(m_box, Qt::Key_Return);
    }
    QTRY_COMPARE_WITH_TIMEOUT(activated.count(), 1, waitMs);
    QCOMPARE(activated.first().first().toString(), QStringLiteral("Copper Foxes"));
    QCOMPARE(m_box->lineEdit()->text(), QStringLiteral("Copper Foxes"));
    // The search starts; the list is emptied.
    QCOMPARE(lines(), QStringList());
    QVERIFY(!popup->isVisible());
    QTest::qWait(300);
    QCOMPARE(activated.count(), 1);
}

void TestCompleter::accentedNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("line");

    QTest::newRow("answer with accents") << QStringLiteral("zo") << QStringLiteral("Zo\u00eb Valen\u00e7a");
    QTest::newRow("typed with accents") << QStringLiteral("C\u00e9c") << QStringLiteral("C\u00e9cile Marchand");
}

void TestCompleter::accentedNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, line);
    type(typed);
    QTRY_VERIFY_WITH_TIMEOUT(lines().contains(line), waitMs);
}

void TestCompleter::unusableAnswerAddsNothing_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("html page") << QStringLiteral("html");
    QTest::newRow("empty body") << QStringLiteral("empty");
    // 64 MB without a length, cut off at 1 MB.
    QTest::newRow("endless body") << QStringLiteral("huge");
}

void TestCompleter::unusableAnswerAddsNothing()
{
    QFETCH(QString, mode);
    m_sandbox.setSuggestAnswer(mode);
    const long peakBefore = peakRssMib();
    type(QStringLiteral("amb"));
    waitForAnswer(3);
    QCOMPARE(lines(), QStringList());
    const long grown = peakRssMib() - peakBefore;
    QVERIFY2(grown < 32, qPrintable(QStringLiteral("peak memory grew by %1 MiB").arg(grown)));
    QVERIFY(!m_box->suggestions()->popup()->isVisible());
}

QTEST_MAIN(TestCompleter)
#include "test_completer.moc"
