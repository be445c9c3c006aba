#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace TimeUtil {

// The clock every timestamp and queue id is taken from; tests may replace it.
QDateTime now();
void setClock(std::function<QDateTime()> clock); // an empty function restores the system clock

// Local time as ISO-8601 with milliseconds and no zone designator, e.g. "2026-12-15T10:59:23.123".
QString isoLocal(const QDateTime &time);
QString nowIso();

// A queue row id: "{kind}-{ms since epoch}" and, when an id is given, "-{first eight characters of it}".
// Never the same id twice in a process: two rows of the same kind and id prefix within one millisecond
// (or after the clock was set back onto an issued one) would collide on the queue's primary key, so the
// later one moves on by a millisecond until its id is new.
QString queueId(const QString &kind, const QString &id = {});
// Test seam: forgets the ids issued so far, for a test that starts over on a fresh database.
void resetQueueIdsForTesting();

} // namespace TimeUtil
