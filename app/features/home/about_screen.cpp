/*
 * Supplies the about page with the application's names from AppIdentity and its version from
 * AppState, reading them afresh on each call.
 */
#include "features/home/about_screen.h"

#include "app_identity.h"
#include "providers/app_state.h"

AboutScreen::AboutScreen(QObject *parent) : Screen(parent)
{
    setTitle(QStringLiteral("About ") + AppIdentity::name());
}

QString AboutScreen::appName() const
{
    return AppIdentity::name();
}

QString AboutScreen::version() const
{
    return AppState::instance().appVersion();
}

QString AboutScreen::fullName() const
{
    return AppIdentity::fullName();
}
