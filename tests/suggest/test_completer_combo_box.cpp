/*
 * Drives a CompleterComboBox placed next to a plain line edit in one active window by moving
 * focus, typing, clicking and resizing. It checks the box's placeholder label, its search-button
 * strip, its suggestion list and the geometry of its text line. Each test gets a fresh window from
 * init, and cleanup deletes it with its children, so no state carries from one test to the next.
 * The suggestion list is filled by hand through the completer's model, so no suggestion service is
 * involved.
 */
#include "tabs/Completer.h"
#include "tabs/CompleterComboBox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QtTest>

// The box's own behaviour that needs no suggestion service: placeholder,
// search-button strip and the key and focus rules.
class TestCompleterComboBox : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void placeholderFollowsFocusAndText();
    void placeholderTextFollowsMode();
    void searchStripEmitsOnlyWithText();
    void returnEmptiesSuggestions();
    void searchButtonFollowsWidth();
    void textLineHoldsDescenders();

private:
    void addSuggestions();
    // The tests need the completer's model to be a QStandardItemModel so rows can be appended and
    // counted directly. qobject_cast yields null for any other model type.
    QStandardItemModel *suggestionModel() const
    {
        return qobject_cast<QStandardItemModel *>(m_box->suggestions()->model());
    }

    QWidget *m_window = nullptr;
    CompleterComboBox *m_box = nullptr;
    // The second line edit gives focus somewhere to go, since the placeholder rules depend on the
    // box losing focus.
    QLineEdit *m_other = nullptr;
};

void TestCompleterComboBox::init()
{
    m_window = new QWidget;
    auto *layout = new QVBoxLayout(m_window);
    m_box = new CompleterComboBox(m_window);
    m_other = new QLineEdit(m_window);
    layout->addWidget(m_box);
    layout->addWidget(m_other);
    m_window->show();
    // Focus changes only take effect inside the active window, so the window is activated and each
    // test waits up to 5 s for that before its body runs.
    QApplication::setActiveWindow(m_window);
    QVERIFY(QTest::qWaitForWindowActive(m_window, 5000));
}

void TestCompleterComboBox::cleanup()
{
    // Deleting the window also deletes the box and the other line edit it owns. Those pointers are
    // set again by the next init.
    delete m_window;
    m_window = nullptr;
}

void TestCompleterComboBox::addSuggestions()
{
    // Two rows let the tests tell an untouched list (2 rows) from a cleared one (0 rows).
    suggestionModel()->appendRow(new QStandardItem(QStringLiteral("Muse Absolution Hysteria")));
    suggestionModel()->appendRow(new QStandardItem(QStringLiteral("Muse Drones Dead Inside")));
}

void TestCompleterComboBox::placeholderFollowsFocusAndText()
{
    QLabel *placeholder = m_box->placeholderLabel();
    m_other->setFocus();
    // QTRY polls because focus moves through the event loop rather than at once.
    QTRY_VERIFY_WITH_TIMEOUT(placeholder->isVisible(), 5000);

    m_box->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(!placeholder->isVisible(), 5000);

    // Typed and deleted again: leaving the box brings the hint back.
    QTest::keyClicks(m_box->lineEdit(), QStringLiteral("ab"));
    QTest::keyClick(m_box->lineEdit(), Qt::Key_Backspace);
    QTest::keyClick(m_box->lineEdit(), Qt::Key_Backspace);
    // Two backspaces undo the two typed characters, which leaves the box empty but still focused.
    QCOMPARE(m_box->currentText(), QString());
    m_other->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(placeholder->isVisible(), 5000);

    // Leaving with text keeps the hint away.
    m_box->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(!placeholder->isVisible(), 5000);
    QTest::keyClicks(m_box->lineEdit(), QStringLiteral("x"));
    m_other->setFocus();
    // Waiting until the other edit holds focus means the immediate check below sees the focus-out
    // already handled, not still pending.
    QTRY_VERIFY_WITH_TIMEOUT(m_other->hasFocus(), 5000);
    QVERIFY(!placeholder->isVisible());

    m_box->clearText();
    // No QTRY here: clearing the text shows the hint straight away, even while focus is elsewhere.
    QVERIFY(placeholder->isVisible());
    QCOMPARE(m_box->currentText(), QString());

    // Text put in from outside never sits under the hint.
    m_box->setEditText(QStringLiteral("restored query"));
    QVERIFY(!placeholder->isVisible());
}

void TestCompleterComboBox::placeholderTextFollowsMode()
{
    QCOMPARE(m_box->placeholderLabel()->text(), QStringLiteral("Search here..."));
    m_box->setSearchPlaceholder(false);
    QCOMPARE(m_box->placeholderLabel()->text(), QStringLiteral("Copy here YouTube video URL..."));
    m_box->setSearchPlaceholder(true);
    QCOMPARE(m_box->placeholderLabel()->text(), QStringLiteral("Search here..."));
}

void TestCompleterComboBox::searchStripEmitsOnlyWithText()
{
    QSignalSpy pressed(m_box, SIGNAL(mousePressed()));
    // Ten pixels inside the right edge, vertically centred, lands on the search strip. The left
    // point lands on the text area.
    const QPoint strip(m_box->width() - 10, m_box->height() / 2);
    const QPoint left(10, m_box->height() / 2);

    // With empty text, a click on the strip is ignored.
    QTest::mouseClick(m_box, Qt::LeftButton, Qt::NoModifier, strip);
    QCOMPARE(pressed.count(), 0);

    m_box->setEditText(QStringLiteral("Muse"));
    addSuggestions();
    // A click on the text area neither emits the signal nor clears the two suggestions.
    QTest::mouseClick(m_box, Qt::LeftButton, Qt::NoModifier, left);
    QCOMPARE(pressed.count(), 0);
    QCOMPARE(suggestionModel()->rowCount(), 2);

    // A strip click with text present emits mousePressed once and empties the suggestion model.
    QTest::mouseClick(m_box, Qt::LeftButton, Qt::NoModifier, strip);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(suggestionModel()->rowCount(), 0);

    // A click never opens the drop-down list of earlier entries.
    m_box->addItem(QStringLiteral("earlier query"));
    QTest::mouseClick(m_box, Qt::LeftButton, Qt::NoModifier, left);
    // The popup view stays hidden even though there is now an item it could list.
    QVERIFY(!m_box->view()->isVisible());
}

void TestCompleterComboBox::returnEmptiesSuggestions()
{
    m_box->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(m_box->hasFocus(), 5000);
    QTest::keyClick(m_box, Qt::Key_A);
    addSuggestions();
    QCOMPARE(suggestionModel()->rowCount(), 2);
    // Return alone must empty the list, without any click on the strip.
    QTest::keyClick(m_box, Qt::Key_Return);
    QCOMPARE(suggestionModel()->rowCount(), 0);
}

void TestCompleterComboBox::searchButtonFollowsWidth()
{
    QWidget *button = m_box->findChild<QWidget *>(QStringLiteral("widgetSearchButton"));
    QVERIFY(button);
    m_box->resize(255, 28);
    // A width of 255 less the 30-pixel button gives the expected x of 225, and the button spans
    // the box's full 28-pixel height.
    QTRY_COMPARE_WITH_TIMEOUT(button->geometry(), QRect(225, 0, 30, 28), 5000);
    QVERIFY(button->isVisible());
    // Typed text stops before the magnifier.
    QLineEdit *edit = m_box->lineEdit();
    // The text's end is the edit's right edge, plus one to turn the inclusive right() into an end
    // coordinate, less the edit's right text margin.
    const auto textEnd = [edit] { return edit->geometry().right() + 1 - edit->textMargins().right(); };
    QTRY_VERIFY_WITH_TIMEOUT(textEnd() <= button->x(), 5000);
    m_box->setSearchButtonVisible(false);
    QVERIFY(!button->isVisible());
    // Hiding the button also gives its space back to the text.
    QCOMPARE(edit->textMargins().right(), 0);
}

// The box's border image leaves little height: the text line must still
// hold the font's descenders (g, j, p, q, y) besides the line edit's own
// one-pixel margins.
void TestCompleterComboBox::textLineHoldsDescenders()
{
    m_box->resize(255, 28);
    QLineEdit *edit = m_box->lineEdit();
    const QFontMetrics metrics(edit->font());
    // The extra two pixels are the line edit's one-pixel margins above and below.
    QTRY_VERIFY_WITH_TIMEOUT(edit->height() >= metrics.height() + 2, 5000);
}

// QTEST_MAIN builds a full QApplication, which these tests need because they create widgets.
QTEST_MAIN(TestCompleterComboBox)
#include "test_completer_combo_box.moc"
