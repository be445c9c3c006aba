/*
 * Serves the work-order part of the REST contract: listing, reading, creating, and replacing
 * attachments, plus one demo photo drawn in code. Handlers check the request first and answer 400
 * themselves; changes then run inside a store batch, which reports its outcome through captured
 * variables, and the reply is sent after the batch ends. The photo is painted pixel by pixel,
 * compressed with zlib and wrapped in PNG chunks on first use, then kept for the life of the
 * process.
 */
#include "demo_data.h"
#include "record_tables.h"
#include "router.h"
#include "routes.h"
#include "store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <zlib.h>

namespace {

// Writes one PNG chunk: length, four-letter type, data, checksum. The type must have at least four
// characters, since exactly four are read from it. Empty data is fine and gives a length of 0, as
// for IEND.
void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    // PNG numbers are big-endian, highest byte first: 160 becomes 0, 0, 0, 160.
    const auto be32 = [&png](quint32 value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.append(char((value >> shift) & 0xFF));
    };
    // The length counts the data alone, while the checksum below covers type and data; mixing the
    // two up makes decoders reject the image.
    be32(quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    png.append(typed);
    be32(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
}

// A small picture of a leaking pipe for the demo's one work-order photo: no image library needed.
QByteArray drawDemoPhoto()
{
    constexpr int kWidth = 160, kHeight = 120;
    QByteArray raw;
    // Each row is one filter byte and 160 pixels of 3 bytes, 481 bytes in all; 120 rows make
    // 57,720.
    raw.reserve((kWidth * 3 + 1) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        raw.append('\0'); // no filter
        for (int x = 0; x < kWidth; ++x) {
            // Later shapes paint over earlier ones, so the order of these lines matters. The wall
            // darkens downwards, from (214, 222, 230) in the top row to (175, 183, 201) in the
            // last.
            int r = 214 - y / 3, g = 222 - y / 3, b = 230 - y / 4;               // a pale wall
            if (y >= 44 && y < 66) r = 120, g = 126, b = 134;                    // the pipe
            if (x >= 70 && x < 86 && y >= 40 && y < 70) r = 90, g = 96, b = 104; // its joint
            const int dx = x - 78, dy = y - 92;
            // Widens by one pixel on each side every 8 rows: 7 pixels across at y = 70, 19 at y =
            // 119.
            if (y >= 70 && std::abs(dx) < 4 + (y - 70) / 8) r = 46, g = 134, b = 193; // the leak
            // The lower half of an ellipse around (78, 92), under 30 pixels to each side and 15
            // down. Its last row is y = 106, as dy = 15 gives exactly 900 and fails the test.
            if (dx * dx + dy * dy * 4 < 900 && y >= 92) r = 46, g = 134, b = 193;     // its puddle
            raw.append(char(r)).append(char(g)).append(char(b));
        }
    }
    // Goes into compress() as the buffer's capacity and comes out as the bytes written. The buffer
    // starts uninitialised, so the truncate below must cut off the unused tail.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray packed(int(size), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef *>(packed.data()), &size,
             reinterpret_cast<const Bytef *>(raw.constData()), uLong(raw.size()));
    packed.truncate(int(size));

    QByteArray header;
    for (const quint32 value : {quint32(kWidth), quint32(kHeight)})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(char((value >> shift) & 0xFF));
    // Completes the 13 bytes of IHDR after width and height. Colour type 2 means three bytes per
    // pixel, which must agree with the loop above; the zeros are the compression, filter and
    // interlace methods.
    header.append(char(8)).append(char(2)).append('\0').append('\0').append('\0'); // 8-bit RGB
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return png;
}

// A missing or non-text member reads as empty, so such an order fails a filter on that member and,
// without a "created_at", sorts last.
QString textOf(const QJsonObject &record, const char *key)
{
    return record.value(QLatin1String(key)).toString();
}

// Newest first; "status" and "assigned_to" ("me" for the caller) narrow the list.
void listWorkOrders(RequestContext &context, Store &store)
{
    const QString status = context.query(QStringLiteral("status"));
    QString assignee = context.query(QStringLiteral("assigned_to"));
    // Resolved before the loop, so "me" is compared as the caller's id. An empty filter lets each
    // order through; two filters must both match.
    if (assignee == QLatin1String("me")) assignee = context.user().id;
    QList<QJsonObject> orders;
    for (const QJsonObject &order : store.records(Collection::WorkOrders)) {
        if (!status.isEmpty() && textOf(order, "status") != status) continue;
        if (!assignee.isEmpty() && textOf(order, "assigned_to") != assignee) continue;
        orders.append(order);
    }
    // Stamps are compared as text, which gives time order only while they share one sortable
    // format. Orders with equal stamps keep the store's order, so the list does not shuffle
    // between calls.
    std::stable_sort(orders.begin(), orders.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return textOf(a, "created_at") > textOf(b, "created_at");
    });
    QJsonArray list;
    for (const QJsonObject &order : std::as_const(orders))
        list.append(order);
    context.reply(200, QJsonObject{{"workOrders", list}, {"count", int(list.size())}});
}

void getWorkOrder(RequestContext &context, Store &store)
{
    const QString id = context.params.value(0);
    const std::optional<QJsonObject> order = store.record(Collection::WorkOrders, id);
    if (!order) {
        context.error(404, QStringLiteral("No work order \"%1\"").arg(id));
        return;
    }
    // The bare record, unlike the create and attachments replies, which wrap it in "workOrder".
    context.reply(200, *order);
}

// Replaces the whole attachments object, as the app sends it after adding a photo.
void patchAttachments(RequestContext &context, Store &store)
{
    const auto body = context.jsonObject();
    // Leaves without setting a reply, so the answer to an unusable body is up to jsonObject().
    if (!body) return;
    const QJsonValue attachments = body->value(QStringLiteral("attachments"));
    if (!attachments.isObject()) {
        context.error(400, QStringLiteral("\"attachments\" must be an object"));
        return;
    }
    const QJsonValue photos = attachments.toObject().value(QStringLiteral("photos"));
    // The list may be left out, but an explicit null is neither undefined nor an array and gets a
    // 400.
    if (!photos.isUndefined() && !photos.isArray()) {
        context.error(400, QStringLiteral("\"attachments.photos\" must be a list"));
        return;
    }
    const QString id = context.params.value(0);
    std::optional<QJsonObject> updated;
    // Reads the order and puts it back in one batch, so the other members are kept as they stand
    // at that moment. An "updated" still empty afterwards means the id was not found.
    store.batch([&](RecordTables &tables) {
        std::optional<QJsonObject> order = tables.record(Collection::WorkOrders, id);
        if (!order) return;
        order->insert(QStringLiteral("attachments"), attachments);
        order->insert(QStringLiteral("updated_at"), RecordTables::nowText());
        tables.put(Collection::WorkOrders, *order);
        tables.log(QStringLiteral("work-orders/attachments"), context.user().id, *body);
        updated = order;
    });
    if (!updated) {
        context.error(404, QStringLiteral("No work order \"%1\"").arg(id));
        return;
    }
    context.reply(200, QJsonObject{{"success", true}, {"workOrder", *updated}});
}

// A text member, which may be empty.
bool textMember(const QJsonObject &body, const char *key, QString *out, QString *error)
{
    // A missing key yields an undefined value, which is not a string either: the member is
    // required even though its text may be empty.
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isString()) {
        *error = QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key));
        return false;
    }
    *out = value.toString();
    return true;
}

// The object itself is required, its two lists are optional. Writes the error text only when it
// returns false.
bool validAttachments(const QJsonValue &attachments, QString *error)
{
    if (!attachments.isObject()) {
        *error = QStringLiteral("\"attachments\" must be an object");
        return false;
    }
    for (const char *key : {"photos", "documents"}) {
        const QJsonValue list = attachments.toObject().value(QLatin1String(key));
        if (!list.isUndefined() && !list.isArray()) {
            *error = QStringLiteral("\"attachments.%1\" must be a list").arg(QLatin1String(key));
            return false;
        }
    }
    return true;
}

// An issue reported in the field: a new open order for the asset. The client chooses the id, so a
// repeat of the same report (a retry after a lost reply) answers with the order it made first.
void createWorkOrder(RequestContext &context, Store &store)
{
    const auto body = context.jsonObject();
    if (!body) return;
    QString id, assetId, title, description, priority, assignee, error;
    // Stops at the first member that fails, so a body lacking both "title" and "priority" hears
    // about "title" only.
    const bool valid = textMember(*body, "id", &id, &error) &&
                       textMember(*body, "asset_id", &assetId, &error) &&
                       textMember(*body, "title", &title, &error) &&
                       textMember(*body, "description", &description, &error) &&
                       textMember(*body, "priority", &priority, &error) &&
                       textMember(*body, "assigned_to", &assignee, &error) &&
                       validAttachments(body->value(QStringLiteral("attachments")), &error);
    if (!valid) {
        context.error(400, error);
        return;
    }
    // Trimming is only for this test; the texts are stored with their spaces. The other members
    // may be blank here, though the asset must still be found below.
    if (id.trimmed().isEmpty() || title.trimmed().isEmpty() || priority.trimmed().isEmpty()) {
        context.error(400, QStringLiteral("\"id\", \"title\" and \"priority\" must not be empty"));
        return;
    }
    // Carries the outcome out of the batch: 0 for an unknown asset, 200 for an order that already
    // existed, 201 for a new one.
    int status = 0;
    QJsonObject order;
    store.batch([&](RecordTables &tables) {
        // Comes before the asset lookup, so a retry succeeds even if the asset has gone since. The
        // two bodies are not compared: a different report under a used id gets the earlier order
        // back and is not stored.
        if (const std::optional<QJsonObject> existing = tables.record(Collection::WorkOrders, id)) {
            status = 200;
            order = *existing;
            return;
        }
        const std::optional<QJsonObject> asset = tables.record(Collection::Assets, assetId);
        if (!asset) return;
        const QString now = RecordTables::nowText();
        // An asset without a text tag gives the order an explicit null, whereas a missing name or
        // QR code becomes an empty text.
        const QJsonValue tag = asset->value(QStringLiteral("rfid_tag"));
        // Copies the asset's name and codes as they are now; nothing here updates them later.
        // Status, creator, stamps and costs are set by the server, whatever the body says about
        // them.
        order = {{"id", id},
                 {"asset_id", assetId},
                 {"asset_name", asset->value(QStringLiteral("name")).toString()},
                 {"asset_rfid_tag", tag.isString() ? tag : QJsonValue()},
                 {"asset_qr_code", asset->value(QStringLiteral("qr_code")).toString()},
                 {"title", title},
                 {"description", description},
                 {"priority", priority},
                 {"status", "Open"},
                 {"assigned_to", assignee},
                 {"created_by", context.user().id},
                 {"created_at", now},
                 {"updated_at", now},
                 {"attachments", body->value(QStringLiteral("attachments"))},
                 {"parts_cost", 0.0},
                 {"labor_hours", 0.0}};
        tables.put(Collection::WorkOrders, order);
        tables.log(QStringLiteral("work-orders/create"), context.user().id, *body);
        status = 201;
    });
    if (status == 0) {
        context.error(404, QStringLiteral("No asset \"%1\"").arg(assetId));
        return;
    }
    context.reply(status, QJsonObject{{"success", true}, {"workOrder", order}});
}

} // namespace

QByteArray demoWorkOrderPhoto()
{
    // Drawn on the first call; C++ makes other threads that arrive meanwhile wait for it.
    static const QByteArray png = drawDemoPhoto();
    return png;
}

// The handlers hold the store by reference, so it must outlive the router.
void addWorkOrderRoutes(Router &router, Store &store)
{
    router.get(QStringLiteral("/api/work-orders"), Access::User,
               [&store](RequestContext &context) { listWorkOrders(context, store); });
    router.post(QStringLiteral("/api/work-orders"), Access::User,
                [&store](RequestContext &context) { createWorkOrder(context, store); });
    // One path segment only, so a path ending in "/attachments" does not fit the id.
    router.get(QStringLiteral("/api/work-orders/([^/]+)"), Access::User,
               [&store](RequestContext &context) { getWorkOrder(context, store); });
    router.patch(QStringLiteral("/api/work-orders/([^/]+)/attachments"), Access::User,
                 [&store](RequestContext &context) { patchAttachments(context, store); });
    // Served from memory ahead of the uploads folder, so every data folder shows it.
    router.get(QRegularExpression::escape(QString::fromLatin1(kDemoWorkOrderPhotoPath)), Access::Public,
               [](RequestContext &context) {
                   const QByteArray png = demoWorkOrderPhoto();
                   context.response.status = 200;
                   context.response.set_header("Cache-Control", "public, max-age=86400");
                   context.response.set_content(png.constData(), size_t(png.size()), "image/png");
               });
}
