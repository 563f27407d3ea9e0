/*
 * Reads and writes the program's persisted state through a caller's QSettings, with one load and
 * one save for each group under fixed key strings. Each load checks what it reads and falls back
 * to a default or to the caller's current value, so a damaged or hand-edited store still gives
 * usable data, and array groups are capped in length. Each save calls sync() so the store is
 * written at once.
 */
#include "mainwindow/StoredState.h"

#include "log/Log.h"

#include <QDir>
#include <QSettings>

#include <cmath>

namespace {

// These strings are the names in the store; renaming one makes the values written under the old
// name unreadable.
const QString keyVolume = QStringLiteral("Volume");
const QString keyDirectory = QStringLiteral("Directory");
const QString keyShuffle = QStringLiteral("Shuffle");
const QString keyRandom = QStringLiteral("Random");
const QString keyDefaultFormat = QStringLiteral("Default format");
const QString keyPieceSize = QStringLiteral("Download piece size");
const QString keyQueries = QStringLiteral("Queries");
const QString keyQuery = QStringLiteral("Query");
const QString keyId = QStringLiteral("ID");
const QString keyTasks = QStringLiteral("Tasks");
const QString keyWindowGeometry = QStringLiteral("Window geometry");
const QString keyWindowMaximized = QStringLiteral("Window maximized");
const QString keyUsageStatistics = QStringLiteral("Usage statistics");

// A damaged store may claim any array size; nobody keeps more rows or tabs
// than this, and reading further would only create empty elements.
const int kMaxArrayElements = 10000;

// A check state; anything that is not one leaves `current`.
int loadCheckState(QSettings &settings, const QString &key, int current)
{
    // The stored value, or `current` when it is absent, is kept only when it converts and lies
    // within Qt's check states 0 to 2: a stored 2 gives 2, while a stored 5 or "yes" gives
    // `current`.
    bool ok = false;
    const int value = settings.value(key, current).toInt(&ok);
    return ok && value >= Qt::Unchecked && value <= Qt::Checked ? value : current;
}

} // namespace

namespace StoredState {

double loadVolume(QSettings &settings)
{
    bool ok = false;
    const double volume = settings.value(keyVolume).toDouble(&ok);
    // Finite positive values are capped at full volume: 0.4 stays 0.4 and 1.7 becomes 1.0, while
    // 0, -0.2, NaN or text all give 1.0.
    if (ok && std::isfinite(volume) && volume > 0.0)
        return qMin(volume, 1.0);
    return 1.0;
}

void saveVolume(QSettings &settings, double volume)
{
    settings.setValue(keyVolume, volume);
    settings.sync();
}

Options loadOptions(QSettings &settings, const Options &current, const QStringList &knownFormats)
{
    Options options;
    QString folder = settings.value(keyDirectory, current.directory).toString();
    if (folder.isEmpty())
        folder = current.directory;
    QDir directory(folder);
    // A missing folder is made; only when that fails does current's folder replace it, and that
    // one is then made too, without checking the result.
    if (!directory.exists() && !directory.mkpath(directory.absolutePath())) {
        // A folder on a disk that is gone: downloads still need a place.
        VT_LOG << "Can not create the download folder: " << folder;
        folder = current.directory;
        QDir(folder).mkpath(folder);
    }
    options.directory = folder;

    options.shuffle = loadCheckState(settings, keyShuffle, current.shuffle);
    options.random = loadCheckState(settings, keyRandom, current.random);

    // The format must be one the caller knows: a stored "flac" loads as "mp3" when knownFormats
    // lacks it.
    options.defaultFormat = settings.value(keyDefaultFormat, QStringLiteral("mp3")).toString();
    if (!knownFormats.contains(options.defaultFormat))
        options.defaultFormat = QStringLiteral("mp3");

    bool pieceOk = false;
    const qint64 piece = settings.value(keyPieceSize).toLongLong(&pieceOk);
    // Missing, unreadable, zero or negative values all give 0: a stored "65536" gives 65536 and
    // "-1" gives 0.
    options.downloadPieceBytes = pieceOk && piece > 0 ? piece : 0;
    return options;
}

void saveOptions(QSettings &settings, const Options &options)
{
    // The piece size is not written, so a value put there by hand survives every save.
    settings.setValue(keyDirectory, options.directory);
    settings.setValue(keyShuffle, options.shuffle);
    settings.setValue(keyRandom, options.random);
    settings.setValue(keyDefaultFormat, options.defaultFormat);
    settings.sync();
}

QList<Query> loadQueries(QSettings &settings)
{
    QList<Query> queries;
    // The claimed size is clamped to 0..10000, so a store claiming 50000 elements is read as
    // 10000.
    const int count = qBound(0, settings.beginReadArray(keyQueries), kMaxArrayElements);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        Query query;
        query.text = settings.value(keyQuery).toString();
        // Elements without text are dropped, so the result can be shorter than the stored array
        // and its indices need not match page indices.
        if (query.text.isEmpty())
            continue;
        query.searched = true;
        query.id = settings.value(keyId).toBool();
        queries << query;
    }
    settings.endArray();
    return queries;
}

void saveQueries(QSettings &settings, const QList<Query> &pages)
{
    // Removing the whole group first drops the elements of a longer earlier list that this write
    // would not overwrite.
    settings.remove(keyQueries);
    // The size counts every page, so a tab that never searched keeps its
    // (empty) element even when it is the last one.
    settings.beginWriteArray(keyQueries, pages.size());
    for (int i = 0; i < pages.size(); ++i) {
        settings.setArrayIndex(i);
        const Query &page = pages.at(i);
        // The index is still entered, with no keys; loadQueries reads it as empty text and skips
        // it.
        if (!page.searched)
            continue;
        settings.setValue(keyQuery, page.text);
        settings.setValue(keyId, page.id);
    }
    settings.endArray();
    settings.sync();
}

QList<Download> loadDownloads(QSettings &settings)
{
    QList<Download> rows;
    const int count = qBound(0, settings.beginReadArray(keyTasks), kMaxArrayElements);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        Download row;
        row.date = settings.value(QStringLiteral("Date")).toDateTime();
        row.format = settings.value(QStringLiteral("Format")).toString();
        row.quality = settings.value(QStringLiteral("Quality")).toString();
        bool ok = false;
        row.state = settings.value(QStringLiteral("State")).toInt(&ok);
        row.url = settings.value(QStringLiteral("Url")).toUrl();
        row.destination = settings.value(QStringLiteral("Destination")).toString();
        row.title = settings.value(QStringLiteral("Title")).toString();
        row.artist = settings.value(QStringLiteral("Artist")).toString();
        row.resume.file = settings.value(QStringLiteral("Partial")).toString();
        // Resume keys are read only when a partial file is named, which matches saveDownloads
        // writing them only for a valid resume point.
        if (!row.resume.file.isEmpty()) {
            row.resume.bytes = settings.value(QStringLiteral("PartialBytes")).toLongLong();
            row.resume.length = settings.value(QStringLiteral("PartialLength"), -1).toLongLong();
            // ETag and LastModified are stored as strings and turned back into bytes with Latin-1,
            // the reverse of the fromLatin1 used when saving.
            row.resume.etag = settings.value(QStringLiteral("ETag")).toString().toLatin1();
            row.resume.lastModified = settings.value(QStringLiteral("LastModified")).toString().toLatin1();
            // Unusable numbers: the download starts from its first byte.
            if (!row.resume.isValid())
                row.resume = ResumePoint();
        }
        row.source.page = settings.value(QStringLiteral("Page")).toUrl();
        // The other source keys are read only for a page that passes isValid(); otherwise the
        // source is reset, so the row reads like one saved without source keys.
        if (row.source.isValid()) {
            row.source.videoId = settings.value(QStringLiteral("VideoId")).toString();
            row.source.plugin = settings.value(QStringLiteral("Source")).toString();
            row.source.maxHeight = qMax(0, settings.value(QStringLiteral("MaxHeight")).toInt());
        } else {
            row.source = PageSource();
        }
        row.reason = settings.value(QStringLiteral("Reason")).toString();

        // Rows with neither a destination nor an address have nothing to restore, so they are
        // dropped and their stored index is logged.
        if (row.destination.isEmpty() && row.url.isEmpty()) {
            VT_LOG << "Skip empty task element: " << i;
            continue;
        }
        // Completed 0 to stopped 4; anything else is treated as finished.
        if (!ok || row.state < 0 || row.state > 4)
            row.state = 0;
        // By this point the state lies within 0..4; a stored 7 or "done" has already become 0.
        rows << row;
    }
    settings.endArray();
    return rows;
}

void saveDownloads(QSettings &settings, const QList<Download> &rows)
{
    settings.remove(keyTasks);
    settings.beginWriteArray(keyTasks, rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const Download &row = rows.at(i);
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("Artist"), row.artist);
        settings.setValue(QStringLiteral("Title"), row.title);
        settings.setValue(QStringLiteral("Destination"), row.destination);
        settings.setValue(QStringLiteral("State"), row.state);
        settings.setValue(QStringLiteral("Url"), row.url);
        settings.setValue(QStringLiteral("Size"), row.size);
        settings.setValue(QStringLiteral("Quality"), row.quality);
        settings.setValue(QStringLiteral("Format"), row.format);
        settings.setValue(QStringLiteral("Date"), row.date);
        // Resume and source keys are written only for valid values, so a row with neither is
        // stored with just the basic keys.
        if (row.resume.isValid()) {
            settings.setValue(QStringLiteral("Partial"), row.resume.file);
            settings.setValue(QStringLiteral("PartialBytes"), row.resume.bytes);
            settings.setValue(QStringLiteral("PartialLength"), row.resume.length);
            settings.setValue(QStringLiteral("ETag"), QString::fromLatin1(row.resume.etag));
            settings.setValue(QStringLiteral("LastModified"), QString::fromLatin1(row.resume.lastModified));
        }
        if (row.source.isValid()) {
            settings.setValue(QStringLiteral("Page"), row.source.page);
            settings.setValue(QStringLiteral("VideoId"), row.source.videoId);
            settings.setValue(QStringLiteral("Source"), row.source.plugin);
            settings.setValue(QStringLiteral("MaxHeight"), row.source.maxHeight);
        }
        // Absent when empty: lists without failures stay as earlier versions wrote them.
        if (!row.reason.isEmpty())
            settings.setValue(QStringLiteral("Reason"), row.reason);
    }
    settings.endArray();
    settings.sync();
}

Window loadWindow(QSettings &settings)
{
    Window window;
    const QVariant geometry = settings.value(keyWindowGeometry);
    // canConvert guards against a value of another type; an invalid rectangle, such as one of zero
    // width, is then reset to null.
    if (geometry.canConvert<QRect>())
        window.geometry = geometry.toRect();
    if (!window.geometry.isValid())
        window.geometry = QRect();
    // Maximized is honoured only with a valid geometry, so a store that lacks a geometry never
    // opens maximized without a normal size.
    window.maximized = window.geometry.isValid() && settings.value(keyWindowMaximized, false).toBool();
    return window;
}

void saveWindow(QSettings &settings, const Window &window)
{
    settings.setValue(keyWindowGeometry, window.geometry);
    settings.setValue(keyWindowMaximized, window.maximized);
    settings.sync();
}

bool loadUsageStatistics(QSettings &settings)
{
    return settings.value(keyUsageStatistics, true).toBool();
}

void saveUsageStatistics(QSettings &settings, bool bSend)
{
    settings.setValue(keyUsageStatistics, bSend);
    settings.sync();
}

} // namespace StoredState
