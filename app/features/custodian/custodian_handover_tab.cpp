/*
 * Lists shift handovers as cards and lets the user accept those addressed to them. The stored user
 * id is read before the first load, because cardFor compares it with the recipient to decide
 * canAccept; later reloads reuse it. Accepting goes through the base class's send, which reloads
 * the list on success, so the new status comes from the server.
 */
#include "features/custodian/custodian_handover_tab.h"

#include "core/settings_service.h"

namespace {

constexpr int kChipCount = 3;
const QString kPending = QStringLiteral("Pending");

// Presence decides, not content: username is used only when display_name is null or missing, and a
// dash when username is neither a text nor a number.
QString personOf(const QJsonObject &handover, const char *key)
{
    const QJsonObject user = handover.value(QLatin1String(key)).toObject();
    const QJsonValue display = user.value("display_name");
    if (!display.isNull() && !display.isUndefined())
        return memberText(user, QStringLiteral("display_name"), {});
    return memberText(user, QStringLiteral("username"), QStringLiteral("—"));
}

QString toneOf(const QString &status)
{
    if (status == QLatin1String("Accepted")) return QStringLiteral("success");
    if (status == kPending) return QStringLiteral("warning");
    return QStringLiteral("neutral");
}

// Ids come as texts or numbers.
QString idText(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toDouble()) : value.toString();
}

} // namespace

CustodianShiftHandoverTab::CustodianShiftHandoverTab(QObject *parent)
    : CustodianListTab({QStringLiteral("/api/shift-handovers/list"), std::nullopt,
                        QStringLiteral("handovers"), QStringLiteral("Failed to load handovers: ")},
                       parent)
{
    setTitle(QStringLiteral("Handover"));
    init();
}

QCoro::Task<> CustodianShiftHandoverTab::initTask()
{
    const Guard guard(this);
    const std::optional<QString> userId = co_await SettingsService::getUserId();
    // The tab can be destroyed while the id is being read, so members are reached through the
    // guard from here on.
    if (!guard) co_return;
    // Must be set before the load, since setting it does not rebuild the cards. Without a stored
    // id it stays empty and canAccept is false on every card.
    guard->m_userId = userId.value_or(QString());
    const ScreenAction loading = guard->load();
    co_await loading.finished();
}

QVariantMap CustodianShiftHandoverTab::cardFor(const QJsonObject &handover) const
{
    const QString status = memberText(handover, QStringLiteral("status"), QStringLiteral("—"));
    const QJsonArray items = handover.value("shift_handover_items").toArray();
    QStringList chips;
    for (qsizetype i = 0; i < items.size() && i < kChipCount; ++i)
        chips.append(memberText(items.at(i).toObject().value("assets").toObject(), QStringLiteral("name"),
                                QStringLiteral("Asset")));
    // This counts all items, while the chips stop at kChipCount: 5 items give three chips, "5
    // asset(s) included" and "+2 more"; 3 items leave moreText empty.
    const qsizetype count = items.size();
    // A missing recipient becomes an empty text, which would equal an empty m_userId; the isEmpty
    // test in canAccept keeps such a handover from being offered to a user without an id.
    const QString to = idText(handover.value("handed_over_to"));
    return {
        {QStringLiteral("id"), idText(handover.value("id"))},
        {QStringLiteral("title"),
         memberText(handover.value("departments").toObject(), QStringLiteral("name"),
                    QStringLiteral("Department")) +
             QStringLiteral(" — ") +
             memberText(handover, QStringLiteral("shift_label"), QStringLiteral("—")) +
             QStringLiteral(" Shift")},
        {QStringLiteral("status"), status},
        {QStringLiteral("tone"), toneOf(status)},
        {QStringLiteral("people"),
         QStringLiteral("From: ") + personOf(handover, "users_shift_handovers_handed_off_byTousers") +
             QStringLiteral(" → To: ") + personOf(handover, "users_shift_handovers_handed_over_toTousers")},
        {QStringLiteral("countText"),
         count > 0 ? QStringLiteral("%1 asset(s) included").arg(count) : QString()},
        {QStringLiteral("chips"), chips},
        {QStringLiteral("moreText"),
         count > kChipCount ? QStringLiteral("+%1 more").arg(count - kChipCount) : QString()},
        {QStringLiteral("canAccept"),
         handover.value("status").toString() == kPending && !m_userId.isEmpty() && to == m_userId},
    };
}

QCoro::Task<> CustodianShiftHandoverTab::acceptHandoverTask(QString id)
{
    Change change;
    change.method = "POST";
    change.path = QStringLiteral("/api/shift-handovers/accept");
    change.body = QJsonObject{{QStringLiteral("handoverId"), id}};
    // Makes changingId name this handover while the request runs.
    change.id = id;
    change.done = QStringLiteral("Shift handover accepted.");
    change.failure = QStringLiteral("Failed to accept handover: ");
    co_await send(change);
}
