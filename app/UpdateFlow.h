#pragma once

class QWidget;

// The update step of start-up: ask the vendor's service, download an offered
// updater with the progress dialog and start it.
class UpdateFlow
{
public:
    // True when an updater has been started and the program must end now;
    // false to go on with the normal start (no update, or any failure, which
    // is logged). The splash screen is hidden during the download.
    static bool run(QWidget *splash);
};
