/*
 * Shows the signed-in user's name, e-mail and roles, opens the approvals and signs out. The data
 * comes from the AuthState handed to the constructor and is not refreshed here; the e-mail is
 * looked up once. m_signingOut keeps a second logout from starting until SignOut::run has
 * returned.
 */
#include "features/custodian/custodian_profile_tab.h"

#include "app_routes.h"
#include "core/errors.h"
#include "core/local_users.h"
#include "features/home/sign_out.h"
#include "ui/ui_services.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCustodianProfile, "velquin.custodian")

CustodianProfileTab::CustodianProfileTab(AuthState authState, QObject *parent)
    : Screen(parent), m_authState(std::move(authState)), m_email(QStringLiteral("N/A"))
{
    setTitle(QStringLiteral("Profile"));
    if (!m_authState.userId) return;
    try {
        // "N/A" stays when there is no user id, no address is found or the lookup throws; a failed
        // lookup is logged and does not stop the tab from opening.
        if (const std::optional<QString> address = LocalUsers::email(*m_authState.userId)) m_email = *address;
    } catch (const std::exception &error) {
        qCWarning(lcCustodianProfile).noquote() << "Could not read the user's e-mail:" << errorText(error);
    }
}

QString CustodianProfileTab::username() const
{
    const QString name = m_authState.username.value_or(QString());
    return name.isEmpty() ? QStringLiteral("Custodian User") : name;
}

QString CustodianProfileTab::rolesText() const
{
    return m_authState.roles.join(QStringLiteral(", "));
}

bool CustodianProfileTab::mayApprove() const
{
    // A role may stand in the list or in the single field, and either is enough.
    const QString role = m_authState.role.value_or(QString());
    return m_authState.roles.contains(kManagerRole) || m_authState.roles.contains(kAdminRole) ||
           role == kManagerRole || role == kAdminRole;
}

void CustodianProfileTab::openApprovals()
{
    if (!mayApprove() || isClosed()) return;
    UiServices::instance().pushRoute(Routes::approvals);
}

// The home screens' logout: unsent records are not dropped without asking, and once the login is
// forgotten the first-screen rule leads to the login page.
QCoro::Task<> CustodianProfileTab::logoutTask()
{
    if (m_signingOut || isClosed()) co_return;
    setSigningOut(true);
    const Guard guard(this);
    const Screen::Guard<Screen> screen(this);
    co_await SignOut::run(screen);
    // If the tab is still there, clearing the flag makes logout available again; if it is gone,
    // get returns null and nothing is touched.
    if (CustodianProfileTab *tab = guard.get()) tab->setSigningOut(false);
}

void CustodianProfileTab::setSigningOut(bool signingOut)
{
    if (signingOut == m_signingOut) return;
    m_signingOut = signingOut;
    emit signingOutChanged();
}
