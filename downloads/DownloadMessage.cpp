/*
 * Shows a modal message box: a warning box for Warning, an error box for any other type.
 */
#include "downloads/DownloadMessage.h"

#include "widgets/CustomMsgBox.h"

namespace DownloadMessage {

void show(Type type, QWidget *parent, const QString &strText)
{
    CustomMsgBox box(type == Warning ? CustomMsgBox::Warning : CustomMsgBox::Error, parent);
    box.setText(strText);
    box.exec();
}

} // namespace DownloadMessage
