#include "core/time_util.h"

namespace {
std::function<QDateTime()> &currentClock()
{
    static std::function<QDateTime()> current;
    return current;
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
    QString result = kind + QLatin1Char('-') + QString::number(now().toMSecsSinceEpoch());
    if (!id.isNull())
        result += QLatin1Char('-') + id.left(8);
    return result;
}

} // namespace TimeUtil
