/*
 * Lists the rooms of one campaign with their audit progress and opens the audit of a chosen room.
 * The constructor loads the rows from CampaignStore, rooms() builds the cards from them at each
 * call, and openRoomTask() loads them again when the audit closes with a true result. A failed
 * load leaves an empty list and an error message.
 */
#include "features/campaigns/campaign_space_list_screen.h"

#include "core/campaign_store.h"
#include "features/campaigns/campaign_sweep_screen.h"
#include "ui/ui_services.h"

CampaignSpaceListScreen::CampaignSpaceListScreen(QVariantMap campaign, QObject *parent)
    : Screen(parent), m_campaign(std::move(campaign))
{
    const QVariant name = m_campaign.value(QStringLiteral("name"));
    setTitle(name.isNull() ? QStringLiteral("Audit Rooms") : name.toString());
    loadSpaces();
}

QVariantList CampaignSpaceListScreen::rooms() const
{
    QVariantList cards;
    for (const QVariantMap &row : m_rows) {
        const QVariant name = row.value(QStringLiteral("space_name"));
        // A missing count reads as 0. A room is complete only with at least one asset: 3 of 3 is,
        // 0 of 0 is not.
        const qint64 total = row.value(QStringLiteral("total_count")).toLongLong();
        const qint64 checked = row.value(QStringLiteral("checked_count")).toLongLong();
        cards.append(QVariantMap{
            {QStringLiteral("title"), name.isNull() ? QStringLiteral("Unknown") : name.toString()},
            {QStringLiteral("subtitle"),
             QStringLiteral("%1 • %2").arg(row.value(QStringLiteral("property_name")).toString(),
                                           row.value(QStringLiteral("floor_name")).toString())},
            {QStringLiteral("progress"), QStringLiteral("%1 / %2 Audited").arg(checked).arg(total)},
            {QStringLiteral("complete"), total >= 1 && checked == total}});
    }
    return cards;
}

void CampaignSpaceListScreen::loadSpaces()
{
    m_loading = true;
    m_errorMessage.clear();
    try {
        m_rows = CampaignStore::rooms(m_campaign.value(QStringLiteral("id")).toString());
    } catch (const std::exception &error) {
        m_rows.clear();
        m_errorMessage = QStringLiteral("Failed to load spaces: ") + QString::fromUtf8(error.what());
    }
    m_loading = false;
    emit changed();
}

QCoro::Task<> CampaignSpaceListScreen::openRoomTask(int index)
{
    // A double tap would open the room twice.
    if (isClosed() || m_opening || index < 0 || index >= m_rows.size()) co_return;
    // This reference points into m_rows and must not be used after the wait, since a reload
    // replaces the list.
    const QVariantMap &row = m_rows.at(index);
    const QVariant name = row.value(QStringLiteral("space_name"));
    Screen *audit = new CampaignSweepScreen(m_campaign, row.value(QStringLiteral("space_id")).toString(),
                                            name.isNull() ? QStringLiteral("Unknown") : name.toString());
    m_opening = true;
    const Guard guard(this);
    const QVariant result = co_await UiServices::instance().push(audit);
    if (!guard) co_return;
    // Held until the audit closes, so further taps are ignored while it is open.
    guard->m_opening = false;
    if (result.toBool()) guard->loadSpaces();
}
