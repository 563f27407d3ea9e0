#pragma once

#include "downloads/PageSource.h"
#include "downloads/ResumePoint.h"

#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>

class QSettings;

// The state kept across runs, as plain data: the player volume, the options,
// the query of every search tab and the downloads list. One load and one
// save per group, with the keys, value types and checks the program has
// always used, so a store written by an earlier version reads the same and
// the file written is the same byte for byte. Each save writes to disk at
// once. The window turns the data into tabs, rows and check boxes.
namespace StoredState {

struct Options {
    QString directory; // the download folder
    int shuffle = 0;   // check states: 0 unchecked, 1 partly, 2 checked
    int random = 0;
    QString defaultFormat;
    // "Download piece size": the largest request of a download, in bytes;
    // 0 (missing or unusable) keeps the built-in size. Read only: set by
    // hand in the settings file, which saving leaves alone.
    qint64 downloadPieceBytes = 0;
};

// One page of the tab widget. Only a search tab that has searched is
// stored; any other page keeps an empty element at its index.
struct Query {
    bool searched = false;
    QString text;
    bool id = false; // the text is a video id, not words
};

// One row of the downloads tab; the numbers of `state` are the task's.
struct Download {
    QString artist;
    QString title;
    QString destination;
    int state = 0;
    QUrl url;
    QString size; // written, never read back
    QString quality;
    QString format;
    QDateTime date;
    // A partial download to continue; its keys are written only when there
    // is one, so rows without one read and write as they always have.
    ResumePoint resume;
    // The page its address was resolved from; written only when there is
    // one, like the partial file.
    PageSource source;
    QString reason; // why a failed row failed; stored only when known
};

// Where the window stood when the program ended.
struct Window {
    QRect geometry; // not maximized; null when never stored
    bool maximized = false;
};

// Missing, silent or unreadable: full volume, so a first start is heard.
double loadVolume(QSettings &settings);
void saveVolume(QSettings &settings, double volume);

// What is missing or unusable keeps the value of `current`. A folder that is
// gone is created again; one that can not be falls back to current's.
// A default format outside `knownFormats` loads as "mp3".
Options loadOptions(QSettings &settings, const Options &current, const QStringList &knownFormats);
void saveOptions(QSettings &settings, const Options &options);

// The searches to restore, in page order; empty elements are left out.
QList<Query> loadQueries(QSettings &settings);
void saveQueries(QSettings &settings, const QList<Query> &pages);

// Elements with neither destination nor address are left out; a state that
// is unreadable or out of range loads as completed (0), so restoring checks
// whether the file is there.
QList<Download> loadDownloads(QSettings &settings);
void saveDownloads(QSettings &settings, const QList<Download> &rows);

// Null geometry when missing or unreadable.
Window loadWindow(QSettings &settings);
void saveWindow(QSettings &settings, const Window &window);

// Whether usage pings are sent; on when never chosen, as before the choice
// was offered.
bool loadUsageStatistics(QSettings &settings);
void saveUsageStatistics(QSettings &settings, bool bSend);

} // namespace StoredState
