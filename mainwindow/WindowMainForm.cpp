/*
 * Builds the main window's whole widget tree, menu bar and actions in code, then hands control to
 * the window's own slots. setupUi creates the central widget first, because every row helper
 * parents its widgets to that member. Each row helper then fills its fields, and setupUi stacks
 * the results top to bottom in one vertical column: title, player, tabs, downloads area, web view
 * and status. Appearance comes from one style sheet keyed on object names, and connectSlotsByName,
 * also keyed on those names, runs last. So an object's name ties it to both its look and its slot.
 */
#include "mainwindow/WindowMainForm.h"

#include "tabs/CompleterComboBox.h"
#include "tabs/TabWidget.h"
#include "widgets/WebView.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A single sheet is applied to the whole window, and almost every rule selects by "#objectName".
// Renaming an object in the setup code below silently drops its look, its hover and pressed
// images, and its slot connection. Images come from the ":/Img" Qt resource prefix. The central
// widget's top border and the menu bar's bottom border are both removed, and their radii are set
// on opposite corners, so the two draw as one rounded frame.
const char kStyle[] = R"(
QWidget#centralWidget {
    background-color: #e6e7e9;
    border: 1px solid #1e2126;
    border-top: none;
    border-bottom-left-radius: 4px;
    border-bottom-right-radius: 4px;
}
QMenuBar#menuBar {
    background-color: #2b2f36;
    color: #e0e3e8;
    border: 1px solid #1e2126;
    border-bottom: none;
    border-top-left-radius: 4px;
    border-top-right-radius: 4px;
}
QMenuBar#menuBar::item { background: transparent; padding: 4px 10px; }
QMenuBar#menuBar::item:selected { background: #3d434d; }
QMenu { background-color: #f4f4f4; border: 1px solid #9a9a9a; color: #2b2b2b; }
QMenu::item { padding: 4px 24px 4px 24px; }
QMenu::item:selected {
    background: qradialgradient(cx:0.5, cy:0.5, radius:0.8, fx:0.5, fy:0.5, stop:0 #2291C0, stop:1 #0B7D9A);
    color: white;
}
QMenu::item:disabled { color: #a0a0a0; }
QMenu::separator { height: 1px; background: #c8c8c8; margin: 3px 6px; }

QWidget#widgetTitleBar, QWidget#widgetTitleButtons, QWidget#widgetMain { background-color: #2b2f36; }
QLabel#labelTitleBarCaption { color: white; }

QToolButton#toolButtonTitleClose, QToolButton#toolButtonTitleMaximize, QToolButton#toolButtonTitleRestore {
    border: none; min-width: 24px; max-width: 24px; min-height: 22px; max-height: 22px;
}
QToolButton#toolButtonTitleClose { border-image: url(:/Img/title_close.png); }
QToolButton#toolButtonTitleClose:hover { border-image: url(:/Img/title_close_hover.png); }
QToolButton#toolButtonTitleClose:pressed { border-image: url(:/Img/title_close_pressed.png); }
QToolButton#toolButtonTitleMaximize { border-image: url(:/Img/title_maximize.png); }
QToolButton#toolButtonTitleMaximize:hover { border-image: url(:/Img/title_maximize_hover.png); }
QToolButton#toolButtonTitleMaximize:pressed { border-image: url(:/Img/title_maximize_pressed.png); }
QToolButton#toolButtonTitleRestore { border-image: url(:/Img/title_minimize.png); }
QToolButton#toolButtonTitleRestore:hover { border-image: url(:/Img/title_minimize_hover.png); }
QToolButton#toolButtonTitleRestore:pressed { border-image: url(:/Img/title_minimize_pressed.png); }

QPushButton#buttonPlay { border-image: url(:/Img/play.png); border-radius:1px; min-width:40px; min-height:39px; }
QPushButton#buttonPlay:hover { border-image: url(:/Img/play_hover.png); }
QPushButton#buttonPlay:pressed { border-image: url(:/Img/play_pressed.png); }
QPushButton#buttonPrevious, QPushButton#buttonStop, QPushButton#buttonNext {
    border-radius: 1px; min-width: 32px; max-width: 32px; min-height: 31px; max-height: 31px;
}
QPushButton#buttonPrevious { border-image: url(:/Img/previous.png); }
QPushButton#buttonPrevious:hover { border-image: url(:/Img/previous_hover.png); }
QPushButton#buttonPrevious:pressed { border-image: url(:/Img/previous_pressed.png); }
QPushButton#buttonPrevious:disabled { border-image: url(:/Img/previous_disabled.png); }
QPushButton#buttonStop { border-image: url(:/Img/stop.png); }
QPushButton#buttonStop:hover { border-image: url(:/Img/stop_hover.png); }
QPushButton#buttonStop:pressed { border-image: url(:/Img/stop_pressed.png); }
QPushButton#buttonStop:disabled { border-image: url(:/Img/stop_disabled.png); }
QPushButton#buttonNext { border-image: url(:/Img/next.png); }
QPushButton#buttonNext:hover { border-image: url(:/Img/next_hover.png); }
QPushButton#buttonNext:pressed { border-image: url(:/Img/next_pressed.png); }
QPushButton#buttonNext:disabled { border-image: url(:/Img/next_disabled.png); }
QToolButton#toolButtonVolumeOff, QToolButton#toolButtonFull { border: none; background: transparent; }
QLabel#labelTrackArtist { color: #e0e3e8; }

QComboBox#comboBoxSearch {
    border-image: url(:/Img/search.png) 7 7 7 7;
    border-width: 7px;
    border-style: solid;
    padding: 0px;
    font: 12px "Arial";
    color: #585757;
}
QComboBox#comboBoxSearch::drop-down { border: none; width: 0px; }
QComboBox#comboBoxSearch::down-arrow { image: none; border: none; }
QComboBox#comboBoxSearch QLineEdit { background: transparent; }

QToolButton#toolButtonTabNew { border: none; border-image: url(:/Img/tab_new.png); min-width: 22px; min-height: 22px; }
QToolButton#toolButtonTabNew:hover { border-image: url(:/Img/tab_new_hover.png); }
QToolButton#toolButtonTabNew:pressed { border-image: url(:/Img/tab_new_pressed.png); }
QTabWidget#tabWidget::pane { border: 1px solid #b8b8b8; background: white; top: -1px; }
QTabWidget#tabWidget QTabBar::tab {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f4f4, stop:1 #d6d6d6);
    border: 1px solid #b0b0b0;
    border-bottom: none;
    border-top-left-radius: 4px;
    border-top-right-radius: 4px;
    padding: 4px 10px;
    margin-right: 1px;
    color: #4a4a4a;
    min-width: 80px;
}
QTabWidget#tabWidget QTabBar::tab:selected { background: white; color: #1e1e1e; }
QTabWidget#tabWidget QTabBar::close-button { image: url(:/Img/tab_close.png); }
QTabWidget#tabWidget QTabBar::close-button:hover { image: url(:/Img/tab_close_hover.png); }
QTabWidget#tabWidget QTabBar::close-button:pressed { image: url(:/Img/tab_close_pressed.png); }

QWidget#widgetStatus { background-color: #dcdde0; border-top: 1px solid #c4c4c4; }
QCheckBox#checkBoxShuffle, QCheckBox#checkBoxRandom { color: #3c3c3c; font: 11px "Arial"; }
QCheckBox::indicator { width: 14px; height: 14px; }
QCheckBox::indicator:unchecked { image: url(:/Img/check.png); }
QCheckBox::indicator:checked { image: url(:/Img/check_checked.png); }
QCheckBox::indicator:indeterminate { image: url(:/Img/check_partial.png); }
)";

// Parents the action to the window so the window owns it. The object name lets connectSlotsByName
// find it and wire its triggered signal to the window's matching slot.
QAction *newAction(QMainWindow *window, const char *name, const QString &text)
{
    auto *action = new QAction(text, window);
    action->setObjectName(QLatin1String(name));
    return action;
}

// NoFocus means a click leaves keyboard focus where it was. Because of that, the window-wide Space
// shortcut sees the list or field rather than this button. Auto-raise draws the frame only on
// hover; the style sheet supplies the images.
QToolButton *newToolButton(QWidget *parent, const char *name, const QString &toolTip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(toolTip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    return button;
}

// A flat, focusless push button with no text. Its whole face is the border-image chosen for its
// object name in kStyle, so an unnamed button would be blank.
QPushButton *newPlayerButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFocusPolicy(Qt::NoFocus);
    button->setFlat(true);
    return button;
}

// Looks up every visible string in the "WindowMain" context, the same context the window class
// uses, so one translation file covers the form and the window.
QString tr(const char *text)
{
    return QCoreApplication::translate("WindowMain", text);
}

} // namespace

// Call this once on a fresh window before touching any field: every pointer in the form is null
// until this runs. The order of the steps matters. centralWidget must exist before the row helpers
// run, all named objects must exist before connectSlotsByName, and the menu bar is installed after
// the central widget.
void WindowMainForm::setupUi(QMainWindow *window)
{
    // The window's object name is also what the form's translation context mirrors.
    window->setObjectName(QStringLiteral("WindowMain"));
    window->resize(1144, 721);
    // The minimum height equals the starting height of 721, so the window can grow but never
    // shrink vertically below where it opens.
    window->setMinimumSize(1087, 721);
    window->setWindowIcon(QIcon(QStringLiteral(":/Img/Orvane.png")));
    window->setStyleSheet(QLatin1String(kStyle));

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    // A plain QWidget paints its style-sheet background and border only with WA_StyledBackground
    // set. Without it, the grey body and rounded frame from kStyle would not appear.
    centralWidget->setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(centralWidget);
    // Top margin 0 lets the title row meet the menu bar's borderless bottom edge. The 1-pixel
    // sides and bottom keep children inside the frame's 1-pixel border.
    column->setContentsMargins(1, 0, 1, 1);
    column->setSpacing(0);

    // Creates both widgetTitleBar and widgetTitleButtons, which are placed side by side just
    // below.
    setupTitleRow(window);
    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    // Stretch 1 gives the caption bar all spare width, so the three window buttons stay at their
    // natural size on the right.
    header->addWidget(widgetTitleBar, 1);
    header->addWidget(widgetTitleButtons);
    column->addLayout(header);

    // Fills widgetMain with transport buttons, volume, track info and the search box.
    setupPlayerRow();
    column->addWidget(widgetMain);

    // Creates tabWidget, which must exist before it is added to tabArea on the next lines.
    setupTabs();
    auto *tabArea = new QVBoxLayout;
    tabArea->setContentsMargins(6, 6, 6, 4);
    tabArea->addWidget(tabWidget, 1);
    // This is the only stretched item in the column. Every other row keeps its preferred height,
    // and the tab area absorbs all vertical resizing.
    column->addLayout(tabArea, 1);

    // An empty named container placed between the tabs and the status row; nothing is put in it
    // here.
    widget_downloads = new QWidget(centralWidget);
    widget_downloads->setObjectName(QStringLiteral("widget_downloads"));
    column->addWidget(widget_downloads);

    webView = new WebView(centralWidget);
    webView->setObjectName(QStringLiteral("webView"));
    // Starts on a blank page, so nothing is loaded when the form is built.
    webView->setStartUrl(QUrl(QStringLiteral("about:blank")));
    // Capped at one pixel high, so the view sits in the column while taking almost no room.
    webView->setMaximumHeight(1);
    column->addWidget(webView);

    setupStatusRow();
    column->addWidget(widgetStatus);

    // The window takes ownership of centralWidget and, through Qt parenting, of every widget built
    // above.
    window->setCentralWidget(centralWidget);
    // Actions are parented to the window, not the central widget, and the menu bar is attached
    // here after the central widget is set.
    setupActionsAndMenus(window);

    // Must stay last. It matches each child's object name and signal to a window slot named
    // on_<objectName>_<signal>, such as on_actionAbout_triggered. Any object created after this
    // line gets no automatic connection.
    QMetaObject::connectSlotsByName(window);
}

void WindowMainForm::setupTitleRow(QMainWindow *window)
{
    // Parented to centralWidget, so setupUi must have created centralWidget first. The caption is
    // styled white on the dark title background by kStyle.
    widgetTitleBar = new QWidget(centralWidget);
    widgetTitleBar->setObjectName(QStringLiteral("widgetTitleBar"));
    widgetTitleBar->setAttribute(Qt::WA_StyledBackground);
    auto *titleLayout = new QHBoxLayout(widgetTitleBar);
    titleLayout->setContentsMargins(8, 2, 8, 2);
    labelTitleBarCaption = new QLabel(widgetTitleBar);
    labelTitleBarCaption->setObjectName(QStringLiteral("labelTitleBarCaption"));
    // Forced to rich text so the table markup with the resource icon and bold span is always
    // rendered, never shown as literal tags.
    labelTitleBarCaption->setTextFormat(Qt::RichText);
    labelTitleBarCaption->setText(QStringLiteral(
        "<table><tr><td align=\"right\"><img src=\":/Img/OV_icon.png\"/></td>"
        "<td valign=\"middle\"><span style=\"font-weight:600;\">&nbsp;Brisklane omg</span></td></tr></table>"));
    // An empty label with stretch 1 fills the rest of the bar, pushing the caption to the left
    // edge.
    labelTitleBarSpacer = new QLabel(widgetTitleBar);
    labelTitleBarSpacer->setObjectName(QStringLiteral("labelTitleBarSpacer"));
    titleLayout->addWidget(labelTitleBarCaption);
    titleLayout->addWidget(labelTitleBarSpacer, 1);

    widgetTitleButtons = new QWidget(centralWidget);
    widgetTitleButtons->setObjectName(QStringLiteral("widgetTitleButtons"));
    // Needed for the same reason as on the title bar: without it, the dark background from kStyle
    // is not painted.
    widgetTitleButtons->setAttribute(Qt::WA_StyledBackground);
    auto *buttons = new QHBoxLayout(widgetTitleButtons);
    buttons->setContentsMargins(4, 2, 6, 2);
    buttons->setSpacing(2);
    // Left to right: restore, maximize, close. Each button's size and three-state images come from
    // its own kStyle rules.
    toolButtonTitleRestore = newToolButton(widgetTitleButtons, "toolButtonTitleRestore", tr("Minimize"));
    toolButtonTitleMaximize = newToolButton(widgetTitleButtons, "toolButtonTitleMaximize", tr("Maximize/Restore"));
    toolButtonTitleClose = newToolButton(widgetTitleButtons, "toolButtonTitleClose", tr("Close"));
    // AlignTop keeps the 22-pixel buttons pinned to the top edge even when the caption row is
    // taller.
    buttons->addWidget(toolButtonTitleRestore, 0, Qt::AlignTop);
    buttons->addWidget(toolButtonTitleMaximize, 0, Qt::AlignTop);
    buttons->addWidget(toolButtonTitleClose, 0, Qt::AlignTop);
    // The window parameter is not read by this helper.
    Q_UNUSED(window)
}

void WindowMainForm::setupPlayerRow()
{
    widgetMain = new QWidget(centralWidget);
    widgetMain->setObjectName(QStringLiteral("widgetMain"));
    widgetMain->setAttribute(Qt::WA_StyledBackground);
    // Keeps the row at least 56 pixels tall, so the 39-pixel play button plus the 4 and 8 pixel
    // margins always fit.
    widgetMain->setMinimumHeight(56);
    auto *row = new QHBoxLayout(widgetMain);
    row->setContentsMargins(10, 4, 12, 8);
    row->setSpacing(6);

    buttonPrevious = newPlayerButton(widgetMain, "buttonPrevious");
    buttonPlay = newPlayerButton(widgetMain, "buttonPlay");
    buttonStop = newPlayerButton(widgetMain, "buttonStop");
    buttonNext = newPlayerButton(widgetMain, "buttonNext");
    // Order in the row is previous, play, stop, next, all vertically centred. Play is larger (at
    // least 40 by 39) than the three fixed 32 by 31 buttons.
    for (QPushButton *button : {buttonPrevious, buttonPlay, buttonStop, buttonNext})
        row->addWidget(button, 0, Qt::AlignVCenter);
    row->addSpacing(12);

    // Given an icon but no tool tip; kStyle makes it borderless and transparent.
    toolButtonVolumeOff = newToolButton(widgetMain, "toolButtonVolumeOff", QString());
    toolButtonVolumeOff->setIcon(QIcon(QStringLiteral(":/Img/volume_low.png")));
    // An empty fixed 90 by 22 widget between the two volume buttons; nothing is put in it here.
    placeVolumeSlider = new QWidget(widgetMain);
    placeVolumeSlider->setObjectName(QStringLiteral("placeVolumeSlider"));
    placeVolumeSlider->setFixedSize(90, 22);
    toolButtonFull = newToolButton(widgetMain, "toolButtonFull", QString());
    toolButtonFull->setIcon(QIcon(QStringLiteral(":/Img/volume_high.png")));
    row->addWidget(toolButtonVolumeOff);
    row->addWidget(placeVolumeSlider);
    row->addWidget(toolButtonFull);
    row->addSpacing(16);

    // One font object, shared by the artist label and both time labels.
    QFont arial(QStringLiteral("Arial"));
    widgetTrackInfo = new QWidget(widgetMain);
    widgetTrackInfo->setObjectName(QStringLiteral("widgetTrackInfo"));
    auto *info = new QVBoxLayout(widgetTrackInfo);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(2);
    // Plain text, so the angle-bracketed placeholder is shown literally instead of being read as
    // an HTML tag and vanishing.
    labelTrackArtist = new QLabel(QStringLiteral("<No Song>"), widgetTrackInfo);
    labelTrackArtist->setObjectName(QStringLiteral("labelTrackArtist"));
    labelTrackArtist->setTextFormat(Qt::PlainText);
    labelTrackArtist->setFont(arial);
    info->addWidget(labelTrackArtist);
    // The second line of the track area: current time, a stretching middle, then total time.
    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(6);
    labelTimeCurrent = new QLabel(QStringLiteral("00:00"), widgetTrackInfo);
    labelTimeCurrent->setObjectName(QStringLiteral("labelTimeCurrent"));
    // An empty widget, at least 18 pixels high, that takes all spare width between the two times
    // (stretch 1); nothing is put in it here.
    placeSeekSlider = new QWidget(widgetTrackInfo);
    placeSeekSlider->setObjectName(QStringLiteral("placeSeekSlider"));
    placeSeekSlider->setMinimumHeight(18);
    labelTimeTotal = new QLabel(QStringLiteral("00:00"), widgetTrackInfo);
    labelTimeTotal->setObjectName(QStringLiteral("labelTimeTotal"));
    for (QLabel *label : {labelTimeCurrent, labelTimeTotal}) {
        label->setFont(arial);
        // A per-widget sheet, so these two labels are white regardless of the window sheet.
        label->setStyleSheet(QStringLiteral("color:white;"));
    }
    timeRow->addWidget(labelTimeCurrent);
    timeRow->addWidget(placeSeekSlider, 1);
    timeRow->addWidget(labelTimeTotal);
    info->addLayout(timeRow);
    // Stretch 1 makes the track area absorb spare width in the player row, keeping the buttons and
    // search box at their natural size.
    row->addWidget(widgetTrackInfo, 1);
    row->addSpacing(16);

    comboBoxSearch = new CompleterComboBox(widgetMain);
    comboBoxSearch->setObjectName(QStringLiteral("comboBoxSearch"));
    // Editable so the user can type a query. kStyle sets the drop-down width to 0 and removes the
    // arrow, so the box looks like a plain search field.
    comboBoxSearch->setEditable(true);
    // Entered texts go into the list in sorted position rather than at the end.
    comboBoxSearch->setInsertPolicy(QComboBox::InsertAlphabetically);
    row->addWidget(comboBoxSearch, 0, Qt::AlignVCenter);
}

void WindowMainForm::setupTabs()
{
    widgetTabButtons = new QWidget(centralWidget);
    widgetTabButtons->setObjectName(QStringLiteral("widgetTabButtons"));
    auto *buttons = new QHBoxLayout(widgetTabButtons);
    buttons->setContentsMargins(0, 0, 4, 2);
    // Created with a tool tip and new-tab images from kStyle.
    toolButtonTabNew = newToolButton(widgetTabButtons, "toolButtonTabNew", tr("Open new search tab"));
    buttons->addWidget(toolButtonTabNew);

    tabWidget = new TabWidget(centralWidget);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    // Every tab gets a close button, drawn with the close images in kStyle.
    tabWidget->setTabsClosable(true);
    tabWidget->setMovable(true);
    // ElideNone keeps full tab titles; the 80-pixel minimum tab width comes from kStyle.
    tabWidget->setElideMode(Qt::ElideNone);
    tabWidget->setTabShape(QTabWidget::Rounded);
    // With CustomContextMenu, a right-click emits customContextMenuRequested instead of showing a
    // default menu. connectSlotsByName routes that signal to
    // on_tabWidget_customContextMenuRequested.
    tabWidget->setContextMenuPolicy(Qt::CustomContextMenu);
}

void WindowMainForm::setupStatusRow()
{
    widgetStatus = new QWidget(centralWidget);
    widgetStatus->setObjectName(QStringLiteral("widgetStatus"));
    // Needed for the grey status background and top border from kStyle to be painted.
    widgetStatus->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(widgetStatus);
    row->setContentsMargins(10, 3, 10, 3);
    checkBoxShuffle = new QCheckBox(tr("Repeat"), widgetStatus);
    checkBoxShuffle->setObjectName(QStringLiteral("checkBoxShuffle"));
    checkBoxShuffle->setToolTip(tr("Shuffle"));
    checkBoxRandom = new QCheckBox(tr("Random"), widgetStatus);
    checkBoxRandom->setObjectName(QStringLiteral("checkBoxRandom"));
    checkBoxRandom->setToolTip(tr("Random"));
    // Tristate boxes cycle unchecked, partly checked, checked. kStyle supplies an image for each
    // of the three states.
    for (QCheckBox *box : {checkBoxShuffle, checkBoxRandom}) {
        box->setTristate(true);
        box->setFocusPolicy(Qt::NoFocus);
        row->addWidget(box);
    }
    // The trailing stretch keeps both boxes packed at the left as the window widens.
    row->addStretch(1);
}

void WindowMainForm::setupActionsAndMenus(QMainWindow *window)
{
    // Some of these actions go into the menu bar below. The Tab... and row actions are only
    // created here; the window's menu setup places them into its context menus.
    actionExit = newAction(window, "actionExit", tr("E&xit"));
    actionDirectoryDownloads = newAction(window, "actionDirectoryDownloads", tr("&Change Destination Folder"));
    actionDownloadsShow = newAction(window, "actionDownloadsShow", tr("&Show Downloads"));
    // Checkable so its check mark can mirror whether the downloads area is shown; its triggered
    // slot receives that checked value.
    actionDownloadsShow->setCheckable(true);
    actionDownloadsResume = newAction(window, "actionDownloadsResume", tr("&Resume All Downloads"));
    actionDownloadsStop = newAction(window, "actionDownloadsStop", tr("S&top All Downloads"));
    actionDownloadsRemove = newAction(window, "actionDownloadsRemove", tr("Re&move All Downloads"));
    actionForum = newAction(window, "actionForum", tr("F&orum"));
    actionFAQ = newAction(window, "actionFAQ", tr("F&AQ"));
    actionAbout = newAction(window, "actionAbout", tr("&About..."));
    actionTabSearchPlay = newAction(window, "actionTabSearchPlay", tr("Play"));
    actionTabDownloadsPlay = newAction(window, "actionTabDownloadsPlay", tr("Play"));
    actionTabDownloadsResume = newAction(window, "actionTabDownloadsResume", tr("Resume"));
    actionTabDownloadsStop = newAction(window, "actionTabDownloadsStop", tr("Stop"));
    actionTabDownloadsRemove = newAction(window, "actionTabDownloadsRemove", tr("Remove"));
    actionClearHistory = newAction(window, "actionClearHistory", tr("Clear History"));
    actionTabPlaylistPlay = newAction(window, "actionTabPlaylistPlay", tr("Play"));
    actionDownload = newAction(window, "actionDownload", tr("Download"));
    actionRemove = newAction(window, "actionRemove", tr("Remove"));
    actionBuyAtITunes = newAction(window, "actionBuyAtITunes", tr("Buy at iTunes"));
    actionCloseActiveTab = newAction(window, "actionCloseActiveTab", tr("Close Active Tab"));
    actionCloseOtherTabs = newAction(window, "actionCloseOtherTabs", tr("Close Other Tabs"));
    actionNewSearch = newAction(window, "actionNewSearch", tr("Open New Search"));
    actionNewPlaylist = newAction(window, "actionNewPlaylist", tr("Open New Playlist"));

    // Built here and handed to the window at the end. The menu titles' "&" marks give Alt
    // shortcuts.
    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    // Each menu gets an object name, so kStyle's QMenu rules and any name-based slot lookup can
    // reach it.
    menuFile = menuBar->addMenu(tr("&File"));
    menuFile->setObjectName(QStringLiteral("menuFile"));
    menuEdit = menuBar->addMenu(tr("&Edit"));
    menuEdit->setObjectName(QStringLiteral("menuEdit"));
    menuDownloads = menuBar->addMenu(tr("&Downloads"));
    menuDownloads->setObjectName(QStringLiteral("menuDownloads"));
    menuHelp = menuBar->addMenu(tr("&Help"));
    menuHelp->setObjectName(QStringLiteral("menuHelp"));

    menuFile->addAction(actionExit);
    menuEdit->addAction(actionDirectoryDownloads);
    // The Downloads menu shows the show/hide toggle first, then a separator, then the three bulk
    // actions.
    menuDownloads->addAction(actionDownloadsShow);
    menuDownloads->addSeparator();
    menuDownloads->addAction(actionDownloadsResume);
    menuDownloads->addAction(actionDownloadsStop);
    menuDownloads->addAction(actionDownloadsRemove);
    menuHelp->addAction(actionForum);
    menuHelp->addAction(actionFAQ);
    menuHelp->addAction(actionAbout);
    // Installs the bar above the central widget. Its dark colours and top-only radii come from the
    // "#menuBar" rule.
    window->setMenuBar(menuBar);
}
