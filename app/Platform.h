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

// Call before the application object exists. The program paints with the
// raster engine only, yet the X11 platform plug-in loads an OpenGL driver at
// the first window (Mesa with LLVM: a third of a start). This asks it not to,
// unless the user's environment already says which OpenGL to use.
void beforeApplication();

// Call once the first window has been shown: from then on the choice is made,
// and programs started from here (browser, file manager) get the environment
// as it was.
void afterFirstWindow();

} // namespace Platform
