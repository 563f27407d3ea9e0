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
