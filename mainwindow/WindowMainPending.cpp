// Parts of the main window that are still to be written land here as empty
// bodies until they move to the file of their concern.

#include "mainwindow/WindowMain.h"
