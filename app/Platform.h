#pragma once

#include <QString>

class QUrl;

// The desktop behind one small interface, so the rest of the program has no
// platform-specific code.
namespace Platform {

// Shows the file selected in its folder (the file manager's ShowItems call
// over D-Bus; falls back to opening the folder).
void showInFolder(const QString &filePath);

// Opens the file with the desktop's default application.
bool openFile(const QString &filePath);

// Opens a web address in the default browser.
bool openUrl(const QUrl &url);

} // namespace Platform
