/*
 * Answers the MPRIS root interface, passing Raise and Quit on to the owning MprisService.
 */
#include "player/MprisRootAdaptor.h"

#include "player/MprisService.h"
#include "velotune_config.h"

#include <QCoreApplication>

MprisRootAdaptor::MprisRootAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service)
    , m_pService(service)
{
}

QString MprisRootAdaptor::identity() const
{
    return QCoreApplication::applicationName();
}

QString MprisRootAdaptor::desktopEntry() const
{
    return QStringLiteral(VELOTUNE_APP_ID);
}

void MprisRootAdaptor::Raise()
{
    m_pService->raise();
}

void MprisRootAdaptor::Quit()
{
    // The service defers quitting so that this call's reply goes out first.
    m_pService->quit();
}
