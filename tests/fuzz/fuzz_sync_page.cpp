// Arbitrary bytes parsed as JSON into the pull-page conversion, which checks every record of a reply.
// A TypeError is the expected refusal; anything else escaping, or a page that breaks its own
// invariants, is a bug.
#include "core/errors.h"
#include "core/sync_page.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition) std::abort();
}

qsizetype listSize(const QJsonObject &reply, const char *key)
{
    return reply.value(QLatin1String(key)).toArray().size();
}

// Location rows are one per id, and only assets bring them.
void requireUniqueIds(const QList<QVariantMap> &rows, qsizetype atMost)
{
    QSet<QString> ids;
    for (const QVariantMap &row : rows)
        ids.insert(row.value(QStringLiteral("id")).toString());
    require(ids.size() == rows.size());
    require(rows.size() <= atMost);
}

void check(const QJsonObject &reply)
{
    const PulledPage page = SyncPage::convert(reply);
    require(page.assets.size() == listSize(reply, "assets"));
    require(page.workOrders.size() == listSize(reply, "workOrders"));
    require(page.users.size() == listSize(reply, "users"));
    require(page.templates.size() == listSize(reply, "templates"));
    require(page.campaigns.size() == listSize(reply, "campaigns"));
    require(page.assignments.size() == listSize(reply, "assignments"));
    require(page.serverTimestamp == reply.value(QStringLiteral("serverTimestamp")).toString());
    require(page.hasMore == reply.value(QStringLiteral("hasMore")).toBool());
    requireUniqueIds(page.properties, page.assets.size());
    requireUniqueIds(page.floors, page.assets.size());
    requireUniqueIds(page.spaces, page.assets.size());
    for (const Asset &asset : page.assets)
        require(asset.toRow().size() == 43);
    for (const QVariantMap &row : page.assignments)
        require(row.value(QStringLiteral("synced")).toInt() == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!document.isObject()) return 0;
    try {
        check(document.object());
    } catch (const TypeError &) {
    }
    return 0;
}
