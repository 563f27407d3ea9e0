#pragma once

#include "widgets/WindowDragger.h"

#include <QDialog>
#include <QModelIndex>
#include <QString>

class QFileSystemModel;
class QPushButton;
class QShowEvent;
class QTreeView;
class QWidget;

// Chooses a folder: a frameless dialog with a tree of folders only (no
// files, no symbolic links). The main window keeps one and reuses it.
class DialogFolderChanger : public QDialog
{
    Q_OBJECT
public:
    explicit DialogFolderChanger(QWidget *parent = nullptr);
    ~DialogFolderChanger() override;

    // Makes strPath the tree's current entry (expanded and scrolled to).
    void setPath(const QString &strPath);
    // The folder selected in the tree; empty when nothing is selected.
    QString path() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setupUi();
    void ensureModel();
    // Expands the tree down to the folder given to setPath, selects it and
    // scrolls it into view; again whenever a folder on the way is loaded.
    void reveal();
    void onDirectoryLoaded(const QString &strFolder);
    void onCurrentChanged(const QModelIndex &current);

    QFileSystemModel *m_model = nullptr;
    QWidget *m_titleRow = nullptr;
    QPushButton *m_closeButton = nullptr;
    QTreeView *m_treeView = nullptr;
    QPushButton *m_acceptButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    WindowDragger m_dragger;
    // The folder being revealed; cleared when the user picks another.
    QString m_revealPath;
};
