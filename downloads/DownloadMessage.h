#pragma once

#include <QString>

class QWidget;

// The program's modal message box for the downloads (warnings about
// duplicates, errors about missing files).
namespace DownloadMessage {

enum Type { Warning = 1, Error = 3 };

void show(Type type, QWidget *parent, const QString &strText);

} // namespace DownloadMessage
