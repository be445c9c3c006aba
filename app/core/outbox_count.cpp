#include "core/outbox_count.h"

#include "core/database.h"

using namespace Qt::StringLiterals;

namespace Outbox {

int unsentCount()
{
    // One statement over fixed table names, so the counts come from one consistent read.
    const std::optional<QVariantMap> row =
        AppDatabase::instance().queryOne(u"SELECT (SELECT COUNT(*) FROM offline_sweeps WHERE synced = 0)"
                                         " + (SELECT COUNT(*) FROM inventory_assignments WHERE synced = 0)"
                                         " + (SELECT COUNT(*) FROM pending_custody_actions)"
                                         " + (SELECT COUNT(*) FROM pending_wo_updates)"
                                         " + (SELECT COUNT(*) FROM pending_issue_reports) AS unsent"_s);
    return row ? row->value(u"unsent"_s).toInt() : 0;
}

} // namespace Outbox
