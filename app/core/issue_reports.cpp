#include "core/issue_reports.h"

#include "core/database.h"
#include "core/errors.h"
#include "core/time_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcIssueReports, "velquin.issues")

namespace {

const QString kInsert = QStringLiteral(
    "INSERT INTO work_orders (id, asset_id, asset_name, asset_rfid_tag, asset_qr_code, title, description, "
    "priority, status, assigned_to, created_at, updated_at, attachments) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

const char *const kRowColumns[] = {
    "id",       "asset_id", "asset_name",  "asset_rfid_tag", "asset_qr_code", "title",      "description",
    "priority", "status",   "assigned_to", "created_at",     "updated_at",    "attachments"};

QString textOrEmpty(const QVariantMap &asset, const char *column)
{
    const QVariant value = asset.value(QLatin1String(column));
    return value.isNull() ? QStringLiteral("") : value.toString();
}

} // namespace

namespace IssueReports {

QVariantMap workOrderRow(const QVariantMap &asset, const QString &title, const QString &description,
                         const std::optional<QString> &photoUrl, const QString &userId)
{
    QJsonArray photos;
    if (photoUrl)
        photos.append(QJsonObject{{QStringLiteral("url"), *photoUrl}, {QStringLiteral("name"), kPhotoName}});
    const QJsonObject attachments{{QStringLiteral("photos"), photos},
                                  {QStringLiteral("documents"), QJsonArray()}};
    const QString now = TimeUtil::nowIso();
    return {
        {QStringLiteral("id"), TimeUtil::queueId(QStringLiteral("qrwo"))},
        {QStringLiteral("asset_id"), asset.value(QStringLiteral("id")).toString()},
        {QStringLiteral("asset_name"), textOrEmpty(asset, "name")},
        {QStringLiteral("asset_rfid_tag"), textOrEmpty(asset, "rfid_tag")},
        {QStringLiteral("asset_qr_code"), textOrEmpty(asset, "qr_code")},
        {QStringLiteral("title"), title.trimmed()},
        {QStringLiteral("description"), description.trimmed()},
        {QStringLiteral("priority"), QStringLiteral("Medium")},
        {QStringLiteral("status"), QStringLiteral("Open")},
        {QStringLiteral("assigned_to"), userId},
        {QStringLiteral("created_at"), now},
        {QStringLiteral("updated_at"), now},
        {QStringLiteral("attachments"),
         QString::fromUtf8(QJsonDocument(attachments).toJson(QJsonDocument::Compact))},
    };
}

QJsonObject requestBody(const QVariantMap &row)
{
    QJsonObject body;
    for (const char *key : {"id", "asset_id", "title", "description", "priority", "assigned_to"})
        body.insert(QLatin1String(key), row.value(QLatin1String(key)).toString());
    const QByteArray attachments = row.value(QStringLiteral("attachments")).toString().toUtf8();
    body.insert(QStringLiteral("attachments"), QJsonDocument::fromJson(attachments).object());
    return body;
}

void store(const QVariantMap &row)
{
    QVariantList values;
    for (const char *column : kRowColumns)
        values.append(row.value(QLatin1String(column)));
    AppDatabase::instance().execute(kInsert, values);
}

QCoro::Task<bool> send(ApiClient client, QVariantMap row)
{
    const QString path = QStringLiteral("/api/work-orders");
    const QJsonValue body = requestBody(row);
    try {
        co_await client.post(path, body);
        co_return true;
    } catch (const std::exception &error) {
        qCDebug(lcIssueReports).noquote() << "work order" << row.value(QStringLiteral("id")).toString()
                                          << "not created on the server:" << errorText(error);
    }
    co_return false;
}

} // namespace IssueReports
