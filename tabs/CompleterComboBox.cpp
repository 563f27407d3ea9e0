#include "tabs/CompleterComboBox.h"

#include "tabs/Completer.h"
#include "ui_CompleterComboBox.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

const int searchButtonWidth = 30;

const char *const placeholderStyle =
    "QLabel {"
    "  qproperty-alignment: 'AlignLeft | AlignVCenter';"
    "  padding-left: 3px;"
    "  font: normal 12px \"Arial\";"
    "  color: #585757;"
    "}";

const char *const popupStyle =
    "QAbstractItemView {"
    "  background: #EFEFEF;"
    "  border: 1px solid #D5D5D5;"
    "}"
    "QAbstractItemView::item {"
    "  padding: 0px 20px;"
    "  border: 1px solid transparent;"
    "}"
    "QAbstractItemView::item:hover:!selected {"
    "  background: #EFEFEF;"
    "  color: black;"
    "}"
    "QAbstractItemView::item:selected, QAbstractItemView::item:selected:hover {"
    "  background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,"
    "                              stop:0 #2291C0, stop:1 #0B7D9A);"
    "  color: white;"
    "}";

} // namespace

CompleterComboBox::CompleterComboBox(QWidget *parent)
    : QComboBox(parent), ui(new Ui::CompleterComboBox), m_pLineEdit(nullptr), m_pCompleter(nullptr)
{
    ui->setupUi(this);
    // The line edit is created by the form after the button and would
    // cover it.
    ui->widgetSearchButton->raise();
    m_pLineEdit = lineEdit();

    m_placeholder.setParent(m_pLineEdit);
    m_placeholder.setStyleSheet(QLatin1String(placeholderStyle));
    m_placeholder.setGeometry(m_pLineEdit->rect());
    setSearchPlaceholder(true);

    m_pLineEdit->installEventFilter(this);
    installEventFilter(this);
    m_pLineEdit->setFocusPolicy(Qt::StrongFocus);

    m_pCompleter = new Completer(this);
    setCompleter(m_pCompleter);
    // Return on a chosen suggestion already activates the box through its
    // line edit; the combo box's own reaction to the completer would find
    // the entry just added and activate it a second time (two searches).
    disconnect(m_pCompleter, SIGNAL(activated(QModelIndex)), this, SLOT(_q_completerActivated(QModelIndex)));
    connect(m_pLineEdit, &QLineEdit::textEdited, this, &CompleterComboBox::onTextEdited);
    connect(m_pLineEdit, &QLineEdit::textChanged, this, &CompleterComboBox::onTextChanged);

    setFocusPolicy(Qt::StrongFocus);
    m_pCompleter->popup()->setStyleSheet(QLatin1String(popupStyle));
    // Connected after the completer's own handling of the click, which has
    // put the suggestion into the box by then.
    connect(m_pCompleter->popup(), &QAbstractItemView::clicked, this, &CompleterComboBox::onSuggestionClicked);
}

CompleterComboBox::~CompleterComboBox()
{
    delete ui;
}

void CompleterComboBox::setSearchPlaceholder(bool bSearch)
{
    m_placeholder.setText(bSearch ? tr("Search here...") : tr("Copy here YouTube video URL..."));
}

void CompleterComboBox::setSearchButtonVisible(bool bVisible)
{
    ui->widgetSearchButton->setVisible(bVisible);
    keepTextBesideButton();
}

void CompleterComboBox::keepTextBesideButton()
{
    // The line edit reaches under the search button at the right edge; typed
    // text must stop before the magnifier.
    int covered = 0;
    if (!ui->widgetSearchButton->isHidden())
        covered = m_pLineEdit->geometry().right() + 1 - (width() - searchButtonWidth);
    const QMargins margins = m_pLineEdit->textMargins();
    if (margins.right() != qMax(0, covered))
        m_pLineEdit->setTextMargins(margins.left(), margins.top(), qMax(0, covered), margins.bottom());
}

void CompleterComboBox::clearText()
{
    m_pLineEdit->clear();
    m_placeholder.show();
}

void CompleterComboBox::onTextChanged(const QString &strText)
{
    // Text set while the box had no focus must not sit under the grey hint.
    if (!strText.isEmpty())
        m_placeholder.hide();
}

void CompleterComboBox::onTextEdited(const QString &strText)
{
    if (m_bSuggestions)
        m_pCompleter->suggest(strText);
}

void CompleterComboBox::onSuggestionClicked()
{
    // A suggestion chosen with the mouse searches just as one chosen with
    // Return: the same key reaches the box, which hands it to its line edit
    // (one activation) and empties the suggestions on its release. Sent to
    // the line edit itself, the ignored key would come back through the box
    // and activate it a second time.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &release);
}

void CompleterComboBox::setSuggestionsEnabled(bool bEnabled)
{
    m_bSuggestions = bEnabled;
    if (!bEnabled) {
        m_pCompleter->stopSuggest();
        m_pCompleter->popup()->hide();
    }
}

bool CompleterComboBox::eventFilter(QObject *pObject, QEvent *pEvent)
{
    if (pObject == m_pLineEdit) {
        if (pEvent->type() == QEvent::Resize || pEvent->type() == QEvent::Move) {
            m_placeholder.setGeometry(m_pLineEdit->rect());
            keepTextBesideButton();
        }
        return QComboBox::eventFilter(pObject, pEvent);
    }
    if (pObject != this)
        return QComboBox::eventFilter(pObject, pEvent);

    switch (pEvent->type()) {
    case QEvent::MouseButtonPress: {
        const auto *pMouse = static_cast<QMouseEvent *>(pEvent);
        if (pMouse->x() > width() - searchButtonWidth && !m_pLineEdit->text().isEmpty()) {
            m_pCompleter->stopSuggest();
            emit mousePressed();
        }
        // Clicking never opens the drop-down list.
        return true;
    }
    case QEvent::KeyRelease: {
        const int nKey = static_cast<QKeyEvent *>(pEvent)->key();
        if (nKey == Qt::Key_Return || nKey == Qt::Key_Enter)
            m_pCompleter->stopSuggest();
        break;
    }
    case QEvent::FocusIn:
        if (m_placeholder.isVisible())
            m_placeholder.hide();
        break;
    case QEvent::FocusOut:
        if (m_placeholder.isHidden() && m_pLineEdit->text().isEmpty())
            clearText();
        break;
    case QEvent::Resize:
        ui->widgetSearchButton->setGeometry(width() - searchButtonWidth, 0, searchButtonWidth, height());
        keepTextBesideButton();
        break;
    default:
        break;
    }
    return QComboBox::eventFilter(pObject, pEvent);
}
