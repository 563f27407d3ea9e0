#include "downloads/DownloadMessage.h"

#include <QMessageBox>

namespace DownloadMessage {

void show(Type type, QWidget *parent, const QString &strText)
{
    QMessageBox box(type == Warning ? QMessageBox::Warning : QMessageBox::Critical,
                    type == Warning ? QMessageBox::tr("Warning") : QMessageBox::tr("Error"), strText,
                    QMessageBox::Ok, parent);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

} // namespace DownloadMessage
