#pragma once

#include "providers/auth_state.h"
#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QString>

// "Profile": who is signed in, with which roles, the way to the approvals for those who may approve,
// and the logout.
class CustodianProfileTab : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QString username READ username CONSTANT)
    Q_PROPERTY(QString email READ email CONSTANT)
    Q_PROPERTY(QString rolesText READ rolesText CONSTANT)
    Q_PROPERTY(bool mayApprove READ mayApprove CONSTANT)
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)

public:
    explicit CustodianProfileTab(AuthState authState, QObject *parent = nullptr);

    // "Custodian User" when the login has no name.
    QString username() const;
    // The address the device knows for the user, or "N/A".
    QString email() const { return m_email; }
    QString rolesText() const;
    bool mayApprove() const;
    bool signingOut() const { return m_signingOut; }

    Q_INVOKABLE void openApprovals();
    // Forgets the login and leaves for the login page; ignored while a logout is under way.
    Q_INVOKABLE ScreenAction logout() { return logoutTask(); }

signals:
    void signingOutChanged();

private:
    QCoro::Task<> logoutTask();
    void setSigningOut(bool signingOut);

    const AuthState m_authState;
    QString m_email;
    bool m_signingOut = false;
};
