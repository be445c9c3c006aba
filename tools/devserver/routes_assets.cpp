/*
 * Serves the PATCH request that replaces one asset's custom attributes: the body is checked first,
 * the record is read, changed and stored within one store batch, and the reply follows after it.
 */
#include "record_tables.h"
#include "router.h"
#include "routes.h"
#include "store.h"

#include <QJsonObject>

namespace {

// Changes an asset's custom attributes (the app's photo reference lives there); other members stay.
void patchAsset(RequestContext &context, Store &store)
{
    const auto body = context.jsonObject();
    if (!body) return;
    const QJsonValue attributes = body->value(QStringLiteral("custom_attributes"));
    if (!attributes.isObject()) {
        context.error(400, QStringLiteral("\"custom_attributes\" must be an object"));
        return;
    }
    const QString id = context.params.value(0);
    // Set only when the asset exists, so an empty value after the batch means 404.
    std::optional<QJsonObject> updated;
    store.batch([&](RecordTables &tables) {
        std::optional<QJsonObject> asset = tables.record(Collection::Assets, id);
        if (!asset) return;
        // Replaces the whole object rather than merging it: stored {"a":1,"b":2} and sent {"a":3}
        // leave {"a":3}.
        asset->insert(QStringLiteral("custom_attributes"), attributes);
        asset->insert(QStringLiteral("updated_at"), RecordTables::nowText());
        tables.put(Collection::Assets, *asset);
        updated = asset;
    });
    if (!updated) {
        context.error(404, QStringLiteral("No asset \"%1\"").arg(id));
        return;
    }
    context.reply(200, *updated);
}

} // namespace

void addAssetRoutes(Router &router, Store &store)
{
    router.patch(QStringLiteral("/api/assets/([^/]+)"), Access::User,
                 [&store](RequestContext &context) { patchAsset(context, store); });
}
