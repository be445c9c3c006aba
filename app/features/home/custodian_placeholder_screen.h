#pragma once

#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QString>

// Where a pure custodian lands until the custodian workspace exists: who is signed in, that the
// workspace is not here yet, and the way out ("Logout", as on the home screen).
class CustodianPlaceholderScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QString username READ username CONSTANT)
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)

public:
    explicit CustodianPlaceholderScreen(QObject *parent = nullptr);

    QString pageName() const override { return QStringLiteral("CustodianPlaceholderPage"); }
    QString username() const;
    bool signingOut() const { return m_signingOut; }

    // Ignored while a logout is under way.
    Q_INVOKABLE ScreenAction logout();

signals:
    void signingOutChanged();

private:
    QCoro::Task<> logoutTask();
    void setSigningOut(bool signingOut);

    bool m_signingOut = false;
};
