/*
 * Issues new tag codes in bulk for given spaces. A request is a list of items that each ask for a
 * number of codes, and it is answered in full or not at all: the items are parsed and their total
 * checked first, then a store batch looks up properties and spaces and builds the codes. No
 * counter is stored. The next number follows from counting the codes in the log entries of this
 * kind, so those entries have to be kept.
 */
#include "demo_catalog.h"
#include "record_tables.h"
#include "router.h"
#include "routes.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Server-issued asset numbers start far above the generated register's, so an issued code never
// repeats a tag already on an asset.
constexpr qint64 kFirstIssuedNumber = 50000000;
constexpr int kMaxCodesPerRequest = 500;
// Used both to write the log and to count from it. With a different text the count would start
// over and repeat numbers already issued.
const QString kLogKind = QStringLiteral("rfid/generate-codes");

struct CodeRequest {
    QString propertyId;
    QString spaceId;
    int floor = 0;
    QString category;
    int count = 1;
};

std::optional<CodeRequest> parseItem(const QJsonValue &value, QString *error)
{
    const QJsonObject item = value.toObject();
    if (!value.isObject()) {
        *error = QStringLiteral("Each request must be an object");
        return std::nullopt;
    }
    CodeRequest request;
    request.propertyId = item.value("property_id").toString();
    request.spaceId = item.value("space_id").toString();
    if (request.propertyId.isEmpty() || request.spaceId.isEmpty()) {
        *error = QStringLiteral("\"property_id\" and \"space_id\" are required");
        return std::nullopt;
    }
    const QJsonValue floor = item.value("floor");
    if (!floor.isUndefined() && !floor.isNull() && !floor.isDouble()) {
        *error = QStringLiteral("\"floor\" must be a number");
        return std::nullopt;
    }
    request.floor = floor.toInt();
    request.category = item.value("category").toString();
    const QJsonValue count = item.value("count");
    if (!count.isUndefined() && !count.isNull()) {
        // toInt() gives 0 for a number with a fraction, so a count of 2.5 fails the lower limit.
        if (!count.isDouble() || count.toInt() < 1 || count.toInt() > kMaxCodesPerRequest) {
            *error = QStringLiteral("\"count\" must be a number from 1 to %1").arg(kMaxCodesPerRequest);
            return std::nullopt;
        }
        request.count = count.toInt();
    }
    return request;
}

void generateCodes(RequestContext &context, Store &store)
{
    const auto body = context.jsonArray();
    if (!body) return;
    QList<CodeRequest> requests;
    int total = 0;
    for (const QJsonValue &value : *body) {
        QString error;
        const auto request = parseItem(value, &error);
        if (!request) {
            context.error(400, error);
            return;
        }
        total += request->count;
        requests.append(*request);
    }
    // The limit also holds for the sum: two items of 300 each pass parseItem() but are refused
    // here.
    if (requests.isEmpty() || total > kMaxCodesPerRequest) {
        context.error(400, QStringLiteral("Ask for 1 to %1 codes").arg(kMaxCodesPerRequest));
        return;
    }

    QJsonArray codes;
    QString missing;
    store.batch([&](RecordTables &tables) {
        // If earlier requests logged 3 and 2 codes, issued starts at 5 and the next number is
        // 50000006.
        qint64 issued = 0;
        for (const LogEntry &entry : tables.logEntries(kLogKind))
            issued += entry.body.toArray().size();
        for (const CodeRequest &request : requests) {
            const auto property = tables.record(Collection::Properties, request.propertyId);
            const auto space = tables.record(Collection::Spaces, request.spaceId);
            if (!property || !space) {
                missing = property ? request.spaceId : request.propertyId;
                // Leaves the batch before the log call, so codes already built for earlier items
                // use up no numbers.
                return;
            }
            for (int i = 0; i < request.count; ++i) {
                const qint64 number = kFirstIssuedNumber + ++issued;
                codes.append(QJsonObject{
                    {"epc_hex",
                     DemoCatalog::epcCode(property->value("epc_code").toInt(), request.floor,
                                          space->value("epc_code").toInt(),
                                          DemoCatalog::epcCategoryNumber(request.category), number)},
                    {"property_id", request.propertyId},
                    {"space_id", request.spaceId},
                    {"asset_number", static_cast<double>(number)}});
            }
        }
        // Has to follow the loop in the same batch, because the next request counts these codes to
        // find its first number.
        tables.log(kLogKind, context.user().id, codes);
    });
    // parseItem() refuses empty ids, so an empty text here can only mean that every lookup
    // succeeded.
    if (!missing.isEmpty()) {
        context.error(404, QStringLiteral("No property or space \"%1\"").arg(missing));
        return;
    }
    context.reply(200, codes);
}

} // namespace

void addRfidRoutes(Router &router, Store &store)
{
    router.post(QStringLiteral("/api/rfid/generate-codes"), Access::User,
                [&store](RequestContext &context) { generateCodes(context, store); });
}
