// The Edit menu's choice of search sources and of the yt-dlp program.
#include "mainwindow/WindowMain.h"

#include "log/Log.h"
#include "mainwindow/WindowMainForm.h"
#include "plugin_api/SharedSettings.h"
#include "tabs/TabSearch.h"
#include "tabs/TabWidget.h"
#include "widgets/CustomMsgBox.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

// Builds a checkable entry per search source in the Edit menu, each carrying its position in
// m_sourceNames as data; that position is the index used by onSearchSourceToggled and
// TabSearch::setSourceEnabled.
void WindowMain::initSourcesMenu()
{
    VT_SCOPE("WindowMain::initSourcesMenu");
    m_pSourcesMenu = m_ui->menuEdit->addMenu(tr("Search &sources"));
    m_pSourcesMenu->setObjectName(QStringLiteral("menuSearchSources"));
    for (int i = 0; i < m_sourceNames.size(); ++i) {
        QAction *source = m_pSourcesMenu->addAction(m_sourceNames.at(i));
        source->setCheckable(true);
        source->setChecked(sourceChecked(m_sourceNames.at(i)));
        source->setData(i);
        connect(source, &QAction::toggled, this, &WindowMain::onSearchSourceToggled);
    }
    m_pActionYtDlpProgram = m_ui->menuEdit->addAction(tr("&yt-dlp program..."));
    m_pActionYtDlpProgram->setObjectName(QStringLiteral("actionYtDlpProgram"));
    connect(m_pActionYtDlpProgram, &QAction::triggered, this, &WindowMain::onChooseYtDlpProgram);
}

bool WindowMain::sourceChecked(const QString &strSource) const
{
    // A source never chosen, such as every one at the first start, is used.
    return m_pSettings->value(SharedSettings::sourceKey(strSource), true).toBool();
}

// Sets each source on the tab by its position from the stored choice; with three names the tab
// gets indices 0, 1 and 2, each read through sourceChecked.
void WindowMain::applySources(TabSearch *pTab) const
{
    for (int i = 0; i < m_sourceNames.size(); ++i)
        pTab->setSourceEnabled(i, sourceChecked(m_sourceNames.at(i)));
}

void WindowMain::onSearchSourceToggled(bool bChecked)
{
    VT_SCOPE("WindowMain::onSearchSourceToggled");
    // sender() is the action whose toggled signal led here; a call made other than through a
    // signal gives null and is ignored.
    auto *source = qobject_cast<QAction *>(sender());
    if (!source)
        return;
    const int index = source->data().toInt();
    // Keeps at() from being called with an index outside the names list.
    if (index < 0 || index >= m_sourceNames.size())
        return;
    VT_LOG << "Search source" << m_sourceNames.at(index) << (bChecked ? "checked" : "unchecked");
    m_pSettings->setValue(SharedSettings::sourceKey(m_sourceNames.at(index)), bChecked);
    // Writes the choice to the store at once rather than waiting for the settings' next sync.
    m_pSettings->sync();
    // Open search tabs take the new choice directly; tabs that are not TabSearch are skipped.
    for (int i = 0; i < m_ui->tabWidget->count(); ++i) {
        if (auto *tab = qobject_cast<TabSearch *>(m_ui->tabWidget->widget(i)))
            tab->setSourceEnabled(index, bChecked);
    }
}

void WindowMain::onChooseYtDlpProgram()
{
    VT_SCOPE("WindowMain::onChooseYtDlpProgram");
    const QString current = m_pSettings->value(SharedSettings::ytDlpProgram()).toString();
    // Opens in the folder of the program stored before, or in the dialog's default folder when
    // none is stored.
    const QString chosen = QFileDialog::getOpenFileName(this, tr("yt-dlp program"),
                                                        current.isEmpty() ? QString() : QFileInfo(current).path());
    // Cancelled: the program stays as it was.
    if (chosen.isEmpty())
        return;
    // A file that can't be run is refused with a warning, and the stored program is left as it
    // was.
    if (!QFileInfo(chosen).isExecutable()) {
        VT_LOG << "Not an executable program:" << chosen;
        CustomMsgBox box(CustomMsgBox::Warning, this);
        box.setText(tr("%1 is not a program that can be run.\nThe yt-dlp program was not changed.")
                        .arg(QDir::toNativeSeparators(chosen)));
        box.exec();
        return;
    }
    VT_LOG << "yt-dlp program:" << chosen;
    m_pSettings->setValue(SharedSettings::ytDlpProgram(), chosen);
    m_pSettings->sync();
}
