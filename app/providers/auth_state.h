#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

// The login as the UI sees it. A value: a new login replaces the old one.
struct AuthState {
    bool isAuthenticated = false;
    std::optional<QString> token;
    std::optional<QString> userId;
    std::optional<QString> username;
    std::optional<QString> role;
    QStringList roles;

    static AuthState authenticated(QString token, QString userId, QString username, QString role,
                                   QStringList roles);

    // Exactly one role, and it is the custodian's: the custodian workspace instead of the home screen.
    bool isCustodianOnly() const;
    // The token of a sign-in checked against this device's verifier only; the server does not accept it.
    static QString offlineToken(const QString &userId);
    bool isOffline() const;

    bool operator==(const AuthState &other) const = default;
};

inline const QString kCustodianRole = QStringLiteral("velquin_custodian");
inline const QString kManagerRole = QStringLiteral("velquin_manager");
inline const QString kAdminRole = QStringLiteral("velquin_admin");
