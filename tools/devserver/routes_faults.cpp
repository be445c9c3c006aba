/*
 * Reads and replaces the server's fault settings as JSON on one path, with GET for reading and
 * POST for replacing.
 */
#include "faults.h"
#include "router.h"
#include "routes.h"

void addFaultRoutes(Router &router, Faults &faults)
{
    const QString path = QStringLiteral("/__faults");
    router.get(path, Access::Public,
               [&faults](RequestContext &context) { context.reply(200, faults.settings().toJson()); });

    // Replaces the whole fault state: an empty object switches every fault off.
    router.post(path, Access::Public, [&faults](RequestContext &context) {
        const auto body = context.jsonObject();
        if (!body) return;
        QString error;
        // Parsed in full before set() is called, so a refused body leaves the earlier faults in
        // force.
        const auto settings = FaultSettings::fromJson(*body, &error);
        if (!settings) {
            context.error(400, error);
            return;
        }
        faults.set(*settings);
        context.reply(200, settings->toJson());
    });
}
