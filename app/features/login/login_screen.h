#pragma once

#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>

// Signs a user in against the server and, when the server cannot be reached, against the users of the
// last synchronisation with the password last accepted online on this device. Then leaves for the first
// screen, which the first-screen rule picks for the user's roles.
class LoginScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier NOTIFY identifierChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    explicit LoginScreen(QObject *parent = nullptr);

    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool loading() const { return m_loading; }
    QString errorText() const { return m_errorText; }

    // "Sign In" and the password field's Enter: the whole sign-in; ignored while one is already running.
    Q_INVOKABLE ScreenAction signIn();
    // Opens the server setup above this screen; ignored while a sign-in runs.
    Q_INVOKABLE void changeServer();

private:
    // After a failed online attempt. Static: the screen may be gone by the time it runs on.
    static QCoro::Task<> fallBackOffline(Guard<LoginScreen> guard, std::exception_ptr failure,
                                         QString identifier, QString password);
    static QCoro::Task<bool> signInOffline(Guard<LoginScreen> guard, QString identifier, QString password);
    static bool stillWanted(const Guard<LoginScreen> &guard, const QString &serverUrl);

    QCoro::Task<> signInTask();
    void leaveSignedIn();
    void setLoading(bool loading);
    void setErrorText(const QString &text);

    QString m_identifier;
    QString m_password;
    bool m_loading = false;
    QString m_errorText;

signals:
    void identifierChanged();
    void passwordChanged();
    void loadingChanged();
    void errorTextChanged();
};
