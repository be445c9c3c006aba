#include "features/home/about_screen.h"

#include "providers/app_state.h"

AboutScreen::AboutScreen(QObject *parent) : Screen(parent)
{
    setTitle(QStringLiteral("About V.E.L.Q.U.I.N."));
}

QString AboutScreen::version() const
{
    return AppState::instance().appVersion();
}

QString AboutScreen::fullName() const
{
    return QStringLiteral("Verified Equipment Location — QR & UHF Identification Network");
}
