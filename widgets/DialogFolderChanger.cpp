/*
 * Shows a frameless folder chooser, with a tree of folders over a file system model and OK and
 * Cancel buttons that accept or reject the dialog. The model is made lazily by ensureModel on the
 * first setPath or show. setPath records the target in m_revealPath, and reveal expands the tree
 * to it, selects it and scrolls to it. Because background listing keeps moving that row, reveal
 * runs again on each loaded folder, layout change or row insertion. Once the user makes another
 * row current, m_revealPath is cleared and the view stops following the target.
 */
#include "widgets/DialogFolderChanger.h"

#include "log/Log.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const char kStyle[] = R"(
QFrame#frameFolder {
    background-color: #f4f4f4;
    border: 1px solid #3a3f47;
    border-radius: 6px;
}
QWidget#widgetFolderTitle {
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3a3f47, stop:1 #2b2f36);
    border-top-left-radius: 5px;
    border-top-right-radius: 5px;
}
QLabel#labelFolderTitle { color: white; font: bold 10pt "Arial"; }
QPushButton#closeButton {
    border-image: url(:/Img/close.png);
    min-width: 14px; max-width: 14px; min-height: 14px; max-height: 14px;
}
QPushButton#closeButton:hover { border-image: url(:/Img/close_hover.png); }
QPushButton#closeButton:pressed { border-image: url(:/Img/close_pressed.png); }
QTreeView#treeView {
    background: white;
    border: 1px solid #c8c8c8;
    selection-background-color: qradialgradient(cx:0.5, cy:0.5, radius:0.8, fx:0.5, fy:0.5,
                                                 stop:0 #2291C0, stop:1 #0B7D9A);
}
QPushButton#acceptButton, QPushButton#cancelButton {
    border-image: url(:/Img/blue_button.png);
    color: white;
    font: bold 9pt "Arial";
    min-width: 84px; min-height: 25px;
}
QPushButton#acceptButton:hover, QPushButton#cancelButton:hover { border-image: url(:/Img/blue_button_hover.png); }
QPushButton#acceptButton:pressed, QPushButton#cancelButton:pressed { border-image: url(:/Img/blue_button_pressed.png); }
)";

} // namespace

DialogFolderChanger::DialogFolderChanger(QWidget *parent)
    : QDialog(parent)
{
    VT_SCOPE("DialogFolderChanger::DialogFolderChanger");
    setupUi();

    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_StyledBackground);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    // The close button and Cancel both reject, so only OK makes exec() return Accepted.
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_acceptButton, &QPushButton::clicked, this, &QDialog::accept);
    m_titleRow->installEventFilter(this);
}

DialogFolderChanger::~DialogFolderChanger()
{
    VT_SCOPE("DialogFolderChanger::~DialogFolderChanger");
}

void DialogFolderChanger::setupUi()
{
    setObjectName(QStringLiteral("DialogFolderChanger"));
    setWindowTitle(QStringLiteral("DialogFolderChanger"));
    resize(373, 483);
    setStyleSheet(QLatin1String(kStyle));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frameFolder"));
    outer->addWidget(frame);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    m_titleRow = new QWidget(frame);
    m_titleRow->setObjectName(QStringLiteral("widgetFolderTitle"));
    m_titleRow->setFixedHeight(30);
    auto *titleLayout = new QHBoxLayout(m_titleRow);
    titleLayout->setContentsMargins(10, 0, 8, 0);
    auto *title = new QLabel(tr("Choose the folder"), m_titleRow);
    title->setObjectName(QStringLiteral("labelFolderTitle"));
    m_closeButton = new QPushButton(m_titleRow);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    titleLayout->addWidget(title, 1);
    titleLayout->addWidget(m_closeButton);
    column->addWidget(m_titleRow);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 10);
    m_treeView = new QTreeView(frame);
    m_treeView->setObjectName(QStringLiteral("treeView"));
    m_treeView->setHeaderHidden(true);
    m_treeView->setUniformRowHeights(true);
    body->addWidget(m_treeView, 1);

    auto *buttons = new QHBoxLayout;
    m_acceptButton = new QPushButton(tr("OK"), frame);
    m_acceptButton->setObjectName(QStringLiteral("acceptButton"));
    m_acceptButton->setDefault(true);
    m_cancelButton = new QPushButton(tr("Cancel"), frame);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    buttons->addStretch();
    buttons->addWidget(m_acceptButton);
    buttons->addWidget(m_cancelButton);
    body->addLayout(buttons);
    column->addLayout(body, 1);
}

// The window and every search tab keep a chooser that is seldom opened; the
// folder model (a watcher and a gathering thread over the file system) is
// made when a chooser is first used, not with each chooser.
void DialogFolderChanger::ensureModel()
{
    if (m_model)
        return;
    m_model = new QFileSystemModel(this);
    // The tree holds folders and drives only; NoDotAndDotDot keeps "." and ".." rows out.
    m_model->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    m_model->setRootPath(QDir::rootPath());
    m_treeView->setModel(m_model);
    // The root index is the parent of the file system root, so the root itself appears as a row
    // rather than only its children.
    m_treeView->setRootIndex(m_model->index(QDir::rootPath()).parent());
    // This hides the size, type and date columns, leaving only names.
    m_treeView->hideColumn(1);
    m_treeView->hideColumn(2);
    m_treeView->hideColumn(3);
    connect(m_model, &QFileSystemModel::directoryLoaded, this, &DialogFolderChanger::onDirectoryLoaded);
    // The model also sorts and adds rows later, after a listing has been
    // reported; each can move the folder out of view again.
    const auto revealLater = [this] {
        if (!m_revealPath.isEmpty())
            QMetaObject::invokeMethod(this, &DialogFolderChanger::reveal, Qt::QueuedConnection);
    };
    connect(m_model, &QAbstractItemModel::layoutChanged, this, revealLater);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, revealLater);
    connect(m_treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DialogFolderChanger::onCurrentChanged);
}

void DialogFolderChanger::showEvent(QShowEvent *event)
{
    ensureModel();
    QDialog::showEvent(event);
    // Scrolling means something only once the view has its size.
    QMetaObject::invokeMethod(this, &DialogFolderChanger::reveal, Qt::QueuedConnection);
}

void DialogFolderChanger::setPath(const QString &strPath)
{
    VT_SCOPE("DialogFolderChanger::setPath");
    ensureModel();
    // Cleared first, so a path without an index leaves nothing to reveal and an old target cannot
    // come back.
    m_revealPath.clear();
    const QModelIndex index = m_model->index(QDir(strPath).absolutePath());
    if (!index.isValid()) {
        // With no valid index, the selection is cleared and path() returns empty.
        m_treeView->setCurrentIndex(QModelIndex());
        return;
    }
    // Stored in the model's own spelling, so that later index() lookups and the prefix test in
    // onDirectoryLoaded compare like with like.
    m_revealPath = m_model->filePath(index);
    reveal();
}

void DialogFolderChanger::reveal()
{
    if (!m_model || m_revealPath.isEmpty())
        return;
    const QModelIndex index = m_model->index(m_revealPath);
    if (!index.isValid())
        return;
    // Every ancestor is expanded, from the nearest one up to the top.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        m_treeView->expand(up);
    if (m_treeView->currentIndex() != index)
        m_treeView->setCurrentIndex(index);
    m_treeView->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void DialogFolderChanger::onDirectoryLoaded(const QString &strFolder)
{
    // The model lists folders in the background: each listing of a folder on
    // the way inserts rows above the current one and moves it out of view.
    QString folder = strFolder;
    // The trailing slash makes the prefix test whole-named: loading "/home/user" matches
    // "/home/user/Music/" but not "/home/user2/", and "/" already ends in a slash.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!m_revealPath.isEmpty() && QString(m_revealPath + QLatin1Char('/')).startsWith(folder))
        reveal();
}

void DialogFolderChanger::onCurrentChanged(const QModelIndex &current)
{
    // The user chose another folder: leave the view where it is.
    if (!m_revealPath.isEmpty() && current != m_model->index(m_revealPath))
        m_revealPath.clear();
}

QString DialogFolderChanger::path() const
{
    const QModelIndex index = m_treeView->currentIndex();
    // Before the first show or setPath there is no model, and the result is empty.
    return m_model && index.isValid() ? m_model->filePath(index) : QString();
}

bool DialogFolderChanger::eventFilter(QObject *watched, QEvent *event)
{
    // Only the title row's events drag the dialog, and every event still goes on to QDialog's
    // handling.
    if (watched == m_titleRow)
        m_dragger.handleEvent(this, event);
    return QDialog::eventFilter(watched, event);
}
