#pragma once

#include <QObject>
#include <QString>

class AppState;
class UiServices;

// The root of the navigation: shows the screen of the first-screen rule, and shows it again whenever a
// change of server address or login changes the rule's answer.
class VelquinApp : public QObject {
    Q_OBJECT
public:
    VelquinApp(AppState &state, UiServices &services, QObject *parent = nullptr);

    // Shows the first screen; call once the stored address and login are in the shared state.
    void start();

private:
    void scheduleApply();
    void apply();

    AppState &m_state;
    UiServices &m_services;
    bool m_started = false;
    bool m_applyPending = false;
};
