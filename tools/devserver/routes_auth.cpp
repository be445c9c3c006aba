#include "passwords.h"
#include "record_tables.h"
#include "router.h"
#include "routes.h"
#include "store.h"

namespace {

void login(RequestContext &context, Store &store)
{
    const auto body = context.jsonObject();
    if (!body) return;
    const QJsonValue identifier = body->value("email");
    const QJsonValue password = body->value("password");
    if (!identifier.isString() || !password.isString()) {
        context.error(400, QStringLiteral("Fields \"email\" and \"password\" must be texts"));
        return;
    }
    const auto user = store.findUserByLogin(identifier.toString());
    if (!user) {
        Passwords::verifyAgainstDummy(password.toString());
        context.error(401, QStringLiteral("Invalid email or password"));
        return;
    }
    if (!Passwords::verify(user->passwordHash, password.toString())) {
        context.error(401, QStringLiteral("Invalid email or password"));
        return;
    }
    context.reply(200, QJsonObject{{"token", store.issueToken(user->id)}, {"user", user->toPublicJson()}});
}

// The device's push token ("" when the device stops taking messages). Nothing sends pushes here; the
// token is logged so that a test or a person can see what the app sent.
void pushToken(RequestContext &context, Store &store)
{
    const auto body = context.jsonObject();
    if (!body) return;
    if (!body->value("token").isString()) {
        context.error(400, QStringLiteral("Field \"token\" must be a text"));
        return;
    }
    store.batch([&](RecordTables &tables) {
        tables.log(QStringLiteral("users/fcm-token"), context.user().id,
                   QJsonObject{{"token", body->value("token")}});
    });
    context.reply(200, QJsonObject{{"success", true}});
}

} // namespace

void addAuthRoutes(Router &router, Store &store)
{
    router.post(QStringLiteral("/api/auth/login"), Access::Public,
                [&store](RequestContext &context) { login(context, store); });

    router.post(QStringLiteral("/api/users/fcm-token"), Access::User,
                [&store](RequestContext &context) { pushToken(context, store); });

    // The app only checks that this answers; the content is informative.
    router.get(QStringLiteral("/api/settings"), Access::User, [](RequestContext &context) {
        context.reply(
            200,
            QJsonObject{{"server_name", "velquin-devserver"}, {"api_version", 1}, {"currency_base", "PHP"}});
    });
}
