/*
 * Offers a fixed list of statuses and closes with the text at the tapped index, ignoring an index
 * outside the list or a tap after closing.
 */
#include "features/qr_scanner/status_picker.h"

StatusPicker::StatusPicker(const QVariant &currentStatus, QObject *parent)
    : Screen(parent),
      m_current(currentStatus.isNull() ? QStringLiteral("Operational") : currentStatus.toString())
{
    setTitle(QStringLiteral("Set Status"));
}

const QStringList &StatusPicker::offered()
{
    static const QStringList statuses{QStringLiteral("Operational"), QStringLiteral("Out-of-Order"),
                                      QStringLiteral("Under Maintenance"), QStringLiteral("In Storage"),
                                      QStringLiteral("Active")};
    return statuses;
}

void StatusPicker::choose(int index)
{
    // With five entries, index 1 closes with "Out-of-Order", while -1 and 5 do nothing.
    if (index < 0 || index >= offered().size() || isClosed()) return;
    close(offered().at(index));
}
