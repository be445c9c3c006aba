#include "core/outbox_watch.h"

#include "core/database.h"

#include <QMetaObject>
#include <SQLiteCpp/Database.h>
#include <cstring>
#include <sqlite3.h>

namespace {

// The tables behind the outbox's queues.
constexpr const char *kQueueTables[] = {"offline_sweeps", "inventory_assignments", "pending_custody_actions",
                                        "pending_wo_updates", "pending_issue_reports"};

bool isQueueTable(const char *table)
{
    for (const char *name : kQueueTables)
        if (std::strcmp(table, name) == 0) return true;
    return false;
}

} // namespace

OutboxWatch &OutboxWatch::instance()
{
    static OutboxWatch watch;
    return watch;
}

void OutboxWatch::follow()
{
    if (!AppDatabase::isOpen()) return;
    // Set again each time: cheap, and right after the shared connection was closed and opened anew. That
    // connection is the UI thread's, so the hook runs there too.
    sqlite3_update_hook(AppDatabase::instance().handle().getHandle(), &OutboxWatch::rowChanged, this);
}

void OutboxWatch::rowChanged(void *watch, int, const char *, const char *table, long long)
{
    if (isQueueTable(table)) static_cast<OutboxWatch *>(watch)->noteChange();
}

void OutboxWatch::noteChange()
{
    if (m_noticePending) return;
    m_noticePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_noticePending = false;
            emit changed();
        },
        Qt::QueuedConnection);
}
