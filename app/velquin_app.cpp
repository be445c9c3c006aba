#include "velquin_app.h"

#include "providers/app_state.h"
#include "ui/ui_services.h"

#include <QTimer>

VelquinApp::VelquinApp(AppState &state, UiServices &services, QObject *parent)
    : QObject(parent), m_state(state), m_services(services)
{
    connect(&m_state, &AppState::serverUrlChanged, this, &VelquinApp::scheduleApply);
    connect(&m_state, &AppState::authStateChanged, this, &VelquinApp::scheduleApply);
}

void VelquinApp::start()
{
    m_started = true;
    apply();
}

// Deferred, so that a screen which changes the login and then navigates itself finishes first; the
// rule then finds its answer already at the root and leaves the stack alone.
void VelquinApp::scheduleApply()
{
    if (!m_started || m_applyPending)
        return;
    m_applyPending = true;
    QTimer::singleShot(0, this, [this] {
        m_applyPending = false;
        apply();
    });
}

void VelquinApp::apply()
{
    const QString route = m_state.firstRoute();
    if (route != m_services.rootRoute())
        m_services.replaceWithRoute(route);
}
