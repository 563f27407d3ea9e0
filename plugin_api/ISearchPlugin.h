#pragma once

#include "log/LogScope.h"
#include "velotune_config.h"

#include <QObject>
#include <QString>

class QThread;

// The contract between the program and a search plug-in. A plug-in library
// exports `getInstance`, which returns a new object implementing this
// interface; the caller owns it. The first four operations are signals of the
// implementing class, the last three its public slots.
//
// Per search the host relies on: _fireStartSearch (plug-in specific) first,
// any number of _fireRecordFound, then exactly one _fireSearchComplete.
//
// Optional members, found by name in the implementing class's meta-object
// (the host wires what a plug-in has; see SearchSession):
// - getLinkById(QString) answered by findLink(QString) / getLinkError(QString);
// - _fireRecordPageFound(artist, title, time, page, videoId): a result known
//   by its web page address, without a stream address (counted like a record);
// - _fireSearchFailed(QString reason), just before _fireSearchError: why the
//   search failed, in words the user is shown;
// - _fireSearchHint(QString): advice for the user, such as an outdated helper;
// - resolveLink(QString videoId, QString page, int maxHeight) answered by
//   linkResolved(videoId, link, title, duration, headers) or
//   linkResolveFailed(videoId, reason): the direct address of a page, with the
//   request headers it wants as a JSON object text; maxHeight 0 asks for
//   sound only. The host calls it from its own thread and may pass any key
//   as the video id to tell its requests apart; the answers carry it back.
class ISearchPlugin : public QObject
{
public:
    using QObject::QObject;

    virtual ~ISearchPlugin()
    {
        // Inline on purpose: it is compiled into the plug-in, whose log is "YT".
        LogScope scope(QStringLiteral("ISearchPlugin::~ISearchPlugin"), QStringLiteral("YT"));
    }

    // signals
    virtual void _fireSearchComplete(int count) = 0;
    virtual void _fireRecordFound(const QString &artist, const QString &title, double time,
                                  const QString &link, const QString &videoId) = 0;
    virtual void _fireSearchError(int iErrorCode) = 0;
    virtual void _fireSearchStoped() = 0;

    // public slots
    virtual void StartSearch(const QString &query) = 0;
    virtual void StopSearch(bool wait) = 0;
    virtual void addToThread(QThread *thread) = 0;
};

#define ISearchPlugin_iid VELOTUNE_PLUGIN_IID
Q_DECLARE_INTERFACE(ISearchPlugin, ISearchPlugin_iid)

// The factory every plug-in library exports under the plain C name "getInstance".
using SearchPluginFactory = ISearchPlugin *(*)();
