#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The signed-in user as the server describes it. roles is never empty: without a usable "roles" member
// it holds the single role (or one empty text).
class User {
public:
    static User fromJson(const QJsonObject &json);
    // Column name → value for the users table; roles are not stored there.
    QVariantMap toRow() const;
    QJsonObject toJson() const;

    const QString &id() const { return m_id; }
    const QString &email() const { return m_email; }
    const QString &username() const { return m_username; }
    const QString &role() const { return m_role; }
    const QStringList &roles() const { return m_roles; }

private:
    User() = default;

    QString m_id;
    QString m_email;
    QString m_username;
    QString m_role;
    QStringList m_roles;
};
