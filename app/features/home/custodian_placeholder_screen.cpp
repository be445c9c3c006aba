/*
 * Shows the signed-in name and runs the logout, with m_signingOut turning away repeated requests.
 */
#include "features/home/custodian_placeholder_screen.h"

#include "features/home/sign_out.h"
#include "providers/app_state.h"

#include <QPointer>

CustodianPlaceholderScreen::CustodianPlaceholderScreen(QObject *parent) : Screen(parent)
{
    setTitle(QStringLiteral("CustodianHome"));
}

QString CustodianPlaceholderScreen::username() const
{
    return AppState::instance().usernameText();
}

ScreenAction CustodianPlaceholderScreen::logout()
{
    return logoutTask();
}

QCoro::Task<> CustodianPlaceholderScreen::logoutTask()
{
    if (m_signingOut) co_return;
    const Guard guard(this);
    setSigningOut(true);
    // SignOut::run is given a guard of the base type; the one above is for resetting the flag.
    const Screen::Guard<Screen> screen(this);
    co_await SignOut::run(screen);
    // The logout may have removed this screen; if not, logging out becomes possible again.
    if (CustodianPlaceholderScreen *placeholder = guard.get()) placeholder->setSigningOut(false);
}

void CustodianPlaceholderScreen::setSigningOut(bool signingOut)
{
    if (signingOut == m_signingOut) return;
    m_signingOut = signingOut;
    emit signingOutChanged();
}
