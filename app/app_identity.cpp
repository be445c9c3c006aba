/*
 * Holds the app's fixed texts and icon path as compile-time literals, the version coming from the
 * VELQUIN_APP_VERSION build macro.
 */
#include "app_identity.h"

QString AppIdentity::name()
{
    return QStringLiteral("V.E.L.Q.U.I.N.");
}

QString AppIdentity::fullName()
{
    return QStringLiteral("Verified Equipment Location — QR & UHF Identification Network");
}

QString AppIdentity::buildVersion()
{
    return QStringLiteral(VELQUIN_APP_VERSION);
}

QString AppIdentity::iconPath()
{
    return QStringLiteral(":/Velquin/icons/velquin-logo512.png");
}
