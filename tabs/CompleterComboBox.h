#pragma once

#include <QComboBox>
#include <QLabel>

class Completer;
class QLineEdit;

namespace Ui {
class CompleterComboBox;
}

// The search field: an editable combo box with a grey placeholder while
// empty, a search button at its right edge and suggestions while typing.
class CompleterComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CompleterComboBox(QWidget *parent = nullptr);
    ~CompleterComboBox() override;

    // true: "Search here...", false: "Copy here YouTube video URL...".
    void setSearchPlaceholder(bool bSearch);
    void setSearchButtonVisible(bool bVisible);
    void clearText();
    // Off in video-address mode: an address typed there is not a phrase to
    // complete. Turning them off also drops a pending request.
    void setSuggestionsEnabled(bool bEnabled);

    Completer *suggestions() const { return m_pCompleter; }
    QLabel *placeholderLabel() { return &m_placeholder; }

signals:
    // The search button was clicked while the box holds text.
    void mousePressed();

protected:
    bool eventFilter(QObject *pObject, QEvent *pEvent) override;

private slots:
    void onTextChanged(const QString &strText);
    void onTextEdited(const QString &strText);
    void onSuggestionClicked();

private:
    void keepTextBesideButton();

    Ui::CompleterComboBox *ui;
    QLineEdit *m_pLineEdit;
    QLabel m_placeholder;
    Completer *m_pCompleter;
    bool m_bSuggestions = true;
};
