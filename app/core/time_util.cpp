/*
 * Takes timestamps and queue row ids from one replaceable clock. Ids issued so far are kept in a
 * process-wide set behind a mutex, which covers the search for a free id and its insertion
 * together.
 */
#include "core/time_util.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace {
std::function<QDateTime()> &currentClock()
{
    static std::function<QDateTime()> current;
    return current;
}
struct IssuedIds {
    QMutex mutex;
    QSet<QString> ids;
};

IssuedIds &issuedIds()
{
    static IssuedIds issued;
    return issued;
}

} // namespace

namespace TimeUtil {

QDateTime now()
{
    return currentClock() ? currentClock()() : QDateTime::currentDateTime();
}

void setClock(std::function<QDateTime()> c)
{
    currentClock() = std::move(c);
}

QString isoLocal(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString nowIso()
{
    return isoLocal(now());
}

QString queueId(const QString &kind, const QString &id)
{
    // Id "a1b2c3d4e5" gives "-a1b2c3d4"; a null id adds nothing.
    const QString suffix = id.isNull() ? QString() : QLatin1Char('-') + id.left(8);
    qint64 ms = now().toMSecsSinceEpoch();
    IssuedIds &issued = issuedIds();
    const QMutexLocker lock(&issued.mutex);
    QString result;
    // With "wo-1000-ab" already issued, a second request in millisecond 1000 returns "wo-1001-ab".
    do {
        result = kind + QLatin1Char('-') + QString::number(ms++) + suffix;
    } while (issued.ids.contains(result));
    issued.ids.insert(result);
    return result;
}

void resetQueueIdsForTesting()
{
    IssuedIds &issued = issuedIds();
    const QMutexLocker lock(&issued.mutex);
    issued.ids.clear();
}

} // namespace TimeUtil
