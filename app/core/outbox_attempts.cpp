/*
 * Sorts a failed send into session, refusal or transient, words it for the person, and keeps a
 * tally per queue and row in outbox_attempts. The refused flag that `recordFailure` sets is what
 * the SQL from `notRefused` filters on; `allowRetry` lowers it again, and `forget` drops the entry
 * with its count.
 */
#include "core/outbox_attempts.h"

#include "core/api_client.h"
#include "core/database.h"
#include "core/errors.h"
#include "core/time_util.h"

using namespace Qt::StringLiterals;

namespace OutboxAttempts {

Failure classify(const std::exception &error)
{
    const auto *api = dynamic_cast<const ApiException *>(&error);
    if (!api) return Failure::Transient;
    const int status = api->statusCode();
    if (status == 401) return Failure::Session;
    // 408 and 429 concern timing rather than content, so they fall through to Transient: a 422 is
    // a refusal, a 429 or a 503 is not.
    if (status >= 400 && status < 500 && status != 408 && status != 429) return Failure::Refusal;
    return Failure::Transient;
}

QString plainAnswer(const std::exception &error)
{
    if (dynamic_cast<const SocketException *>(&error) || dynamic_cast<const HttpException *>(&error))
        return u"The server could not be reached."_s;
    if (dynamic_cast<const TimeoutException *>(&error)) return u"The server took too long to answer."_s;
    if (dynamic_cast<const FormatException *>(&error)) return u"The server's answer could not be read."_s;
    const auto *api = dynamic_cast<const ApiException *>(&error);
    if (!api) return u"Not sent: %1"_s.arg(errorText(error));
    const int status = api->statusCode();
    const QString said = api->message().trimmed();
    // The fixed wordings come before the server's own message, which is used only for the
    // remaining statuses.
    if (status == 408) return u"The server took too long to answer."_s;
    if (status == 429) return u"The server is busy and asked to wait."_s;
    if (status >= 500) return u"The server had a problem (error %1)."_s.arg(status);
    if (said.isEmpty()) return u"The server refused it (error %1)."_s.arg(status);
    return u"%1 (error %2)"_s.arg(said).arg(status);
}

void recordFailure(const QString &queue, const QStringList &ids, const QString &answer, bool refused)
{
    AppDatabase &db = AppDatabase::instance();
    const QString now = TimeUtil::nowIso();
    // The first failure inserts a row with one try. Later ones meet the (queue, item_id) conflict,
    // add one and overwrite the rest, so a transient failure after a refusal sets refused back to
    // 0.
    const QString upsert =
        u"INSERT INTO outbox_attempts (queue, item_id, tries, last_error, refused, last_tried_at) "
        "VALUES (?, ?, 1, ?, ?, ?) ON CONFLICT (queue, item_id) DO UPDATE SET tries = tries + 1, "
        "last_error = excluded.last_error, refused = excluded.refused, last_tried_at = excluded.last_tried_at"_s;
    db.transaction([&] {
        for (const QString &id : ids)
            db.execute(upsert, {queue, id, answer, refused ? 1 : 0, now});
    });
}

void forget(const QString &queue, const QStringList &ids)
{
    AppDatabase &db = AppDatabase::instance();
    db.transaction([&] {
        for (const QString &id : ids)
            db.execute(u"DELETE FROM outbox_attempts WHERE queue = ? AND item_id = ?"_s, {queue, id});
    });
}

void allowRetry(const QString &queue, const QStringList &ids)
{
    AppDatabase &db = AppDatabase::instance();
    db.transaction([&] {
        for (const QString &id : ids)
            db.execute(u"UPDATE outbox_attempts SET refused = 0 WHERE queue = ? AND item_id = ?"_s,
                       {queue, id});
    });
}

// The column is cast because item_id holds ids as text, while a queue's own id may be a number.
QString notRefused(const QString &idColumn)
{
    return u"CAST(%1 AS TEXT) NOT IN (SELECT item_id FROM outbox_attempts WHERE queue = ? AND refused = 1)"_s
        .arg(idColumn);
}

} // namespace OutboxAttempts
