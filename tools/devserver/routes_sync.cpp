#include "router.h"
#include "routes.h"
#include "store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QByteArray encodeValue(const QJsonValue &value)
{
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2);
}

void appendList(QByteArray &body, const char *key, const QList<QByteArray> &records)
{
    body += '"';
    body += key;
    body += "\":[";
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i > 0) body += ',';
        body += records.at(i);
    }
    body += "],";
}

// A "since" or "cursor" as the sequence number after which changes are wanted. Both normally hold a
// serverTimestamp handed out earlier; one from an earlier generation of the register asks for
// everything again. "since" may also be a plain ISO 8601 time. Nothing when the text is unusable.
std::optional<qint64> changesAfter(const QString &text, bool timeAllowed, RecordTables &tables)
{
    if (text.isEmpty()) return 0;
    if (const auto mark = RegisterPosition::parse(text)) {
        if (mark->epoch != tables.position().epoch) return 0;
        return mark->seq;
    }
    if (!timeAllowed) return std::nullopt;
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) return std::nullopt;
    if (time.timeSpec() == Qt::LocalTime) time.setTimeSpec(Qt::UTC); // no zone given: the server's UTC
    return tables.seqAt(time.toUTC().toString(Qt::ISODateWithMs));
}

void pull(RequestContext &context, Store &store, int pageSize)
{
    if (context.query(QStringLiteral("check")) == QLatin1String("1")) {
        context.reply(200, QJsonObject{{"serverTimestamp", store.position().text()}});
        return;
    }
    const QString since = context.query(QStringLiteral("since"));
    const QString cursor = context.query(QStringLiteral("cursor"));
    const QString assignedTo = context.query(QStringLiteral("assigned_to"));

    // One consistent view: the page, the lists sent with it and the position it ends at.
    QString invalid;
    ChangePage page;
    QList<QByteArray> templates, campaigns, assignments;
    store.batch([&](RecordTables &tables) {
        const auto fromSince = changesAfter(since, true, tables);
        const auto fromCursor = changesAfter(cursor, false, tables);
        if (!fromSince || !fromCursor) {
            invalid = !fromSince ? QStringLiteral("\"since\" must be a serverTimestamp or an ISO 8601 time")
                                 : QStringLiteral("\"cursor\" must be a serverTimestamp of an earlier page");
            return;
        }
        page = tables.changesAfter(std::max(*fromSince, *fromCursor), pageSize, assignedTo);
        if (cursor.isEmpty()) templates = tables.recordTexts(Collection::AssetTemplates);
        // Clients keep the campaign lists of the last page they process, so every page has them whole.
        campaigns = tables.recordTexts(Collection::InventoryCampaigns);
        assignments = tables.recordTexts(Collection::InventoryAssignments);
    });
    if (!invalid.isEmpty()) {
        context.error(400, invalid);
        return;
    }

    // Users and templates are few: they come whole with the first page of every pull.
    QList<QByteArray> users;
    if (cursor.isEmpty())
        for (const UserRecord &user : store.users())
            users.append(QJsonDocument(user.toPublicJson()).toJson(QJsonDocument::Compact));

    QByteArray body;
    body.reserve(1024 + (page.assets.size() + page.workOrders.size()) * 1600);
    body += '{';
    appendList(body, "assets", page.assets);
    appendList(body, "workOrders", page.workOrders);
    appendList(body, "users", users);
    appendList(body, "templates", templates);
    appendList(body, "campaigns", campaigns);
    appendList(body, "assignments", assignments);
    body += "\"serverTimestamp\":" + encodeValue(page.end.text());
    body += ",\"hasMore\":";
    body += page.hasMore ? "true" : "false";
    body += '}';
    context.replyEncoded(200, body);
}

} // namespace

void addSyncRoutes(Router &router, Store &store, const std::atomic<int> &pageSize)
{
    router.get(QStringLiteral("/api/sync/mobile-pull"), Access::User,
               [&store, &pageSize](RequestContext &context) { pull(context, store, pageSize.load()); });
}
