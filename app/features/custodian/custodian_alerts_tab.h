#pragma once

#include "features/custodian/custodian_list_tab.h"

// "Alerts": the signed-in user's notifications, the unread ones marked, all marked read at once.
class CustodianNotificationsTab : public CustodianListTab {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")

public:
    explicit CustodianNotificationsTab(QObject *parent = nullptr);

    // {title, body, unread}.
    QVariantMap cardFor(const QJsonObject &notification) const override;

    ScreenAction loadNotifications() { return load(); }
    Q_INVOKABLE ScreenAction markAllRead() { return markAllReadTask(); }

private:
    QCoro::Task<> markAllReadTask();
};
