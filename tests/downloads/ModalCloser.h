#pragma once

#include "widgets/CustomMsgBox.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>

// Watches for the program's modal message boxes, notes their texts and
// closes them, so a test that triggers one does not block on it.
class ModalCloser : public QObject
{
    Q_OBJECT
public:
    explicit ModalCloser(QObject *parent = nullptr)
        : QObject(parent)
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalCloser::check);
        m_timer.start(20);
    }

    QStringList texts() const { return m_texts; }
    QList<int> types() const { return m_types; }
    void clear()
    {
        m_texts.clear();
        m_types.clear();
    }

private slots:
    void check()
    {
        if (auto *box = qobject_cast<CustomMsgBox *>(QApplication::activeModalWidget())) {
            m_texts << box->text();
            m_types << box->type();
            box->hide();
        }
    }

private:
    QTimer m_timer;
    QStringList m_texts;
    QList<int> m_types;
};
