/*
 * Shows the user's notifications as cards and marks all of them read with one request. The base
 * class fetches and sends; this class supplies the source, the card texts and the change. Unread
 * marks are not altered locally: they follow from the read_at values that send fetches again after
 * a success.
 */
#include "features/custodian/custodian_alerts_tab.h"

CustodianNotificationsTab::CustodianNotificationsTab(QObject *parent)
    : CustodianListTab({QStringLiteral("/api/notifications"), std::nullopt, QStringLiteral("notifications"),
                        QStringLiteral("Failed to load notifications: ")},
                       parent)
{
    setTitle(QStringLiteral("Alerts"));
    load();
}

QVariantMap CustodianNotificationsTab::cardFor(const QJsonObject &notification) const
{
    // Only a null (or missing) read time means unread: any value the server put there says it was read.
    const QJsonValue readAt = notification.value("read_at");
    return {
        {QStringLiteral("title"), memberText(notification, QStringLiteral("title"), QStringLiteral("Title"))},
        {QStringLiteral("body"), memberText(notification, QStringLiteral("body"), QStringLiteral("Body"))},
        {QStringLiteral("unread"), readAt.isNull() || readAt.isUndefined()}};
}

QCoro::Task<> CustodianNotificationsTab::markAllReadTask()
{
    // id, body and done keep their defaults: the change is for the whole list, the PATCH carries
    // no body and success shows no message.
    Change change;
    change.method = "PATCH";
    change.path = QStringLiteral("/api/notifications/read-all");
    change.failure = QStringLiteral("Failed to mark all as read: ");
    co_await send(change);
}
