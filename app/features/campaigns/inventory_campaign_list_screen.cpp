/*
 * Lists the campaigns from the local store and opens the rooms of the chosen one. Opening the
 * screen reads only local rows, while a refresh synchronises first and then reads the same store.
 * m_rows backs both the cards and openCampaign, and m_syncing and m_opening keep repeated taps
 * from starting the same work twice.
 */
#include "features/campaigns/inventory_campaign_list_screen.h"

#include "core/campaign_store.h"
#include "core/sync_runner.h"
#include "features/campaigns/campaign_space_list_screen.h"
#include "ui/ui_services.h"

InventoryCampaignListScreen::InventoryCampaignListScreen(QObject *parent) : Screen(parent)
{
    setTitle(QStringLiteral("Inventory Campaigns"));
    loadCampaigns(false);
}

// Cards keep the order of m_rows, because openCampaign uses the card's index to pick the row.
QVariantList InventoryCampaignListScreen::campaigns() const
{
    QVariantList cards;
    for (const QVariantMap &row : m_rows) {
        const QVariant name = row.value(QStringLiteral("name"));
        const QVariant year = row.value(QStringLiteral("year"));
        // Keeps the part before the time: "2030-06-30T00:00:00" becomes "2030-06-30", and a date
        // without a "T" stays whole.
        const QString endDate =
            row.value(QStringLiteral("end_date")).toString().section(QLatin1Char('T'), 0, 0);
        cards.append(QVariantMap{
            {QStringLiteral("title"), name.isNull() ? QStringLiteral("Unnamed Campaign") : name.toString()},
            {QStringLiteral("subtitle"),
             QStringLiteral("Year %1 • Ends %2").arg(year.isNull() ? QString() : year.toString(), endDate)}});
    }
    return cards;
}

QCoro::Task<> InventoryCampaignListScreen::loadCampaignsTask(bool fromServer)
{
    // A second refresh while one synchronises would only queue another run behind it.
    if (isClosed() || m_syncing) co_return;
    m_loading = true;
    m_errorMessage.clear();
    emit changed();
    const Guard guard(this);
    try {
        if (fromServer) {
            m_syncing = true;
            // Push first, so the pull cannot bring back an audit the server has not heard of yet.
            SyncRunner::Request request;
            request.steps = SyncRunner::Push | SyncRunner::Pull;
            co_await SyncRunner::instance().request(request);
            if (!guard) co_return;
            // Lowered here and in the catch block; left set, it would turn away every later load.
            guard->m_syncing = false;
        }
        guard->m_rows = CampaignStore::campaigns();
    } catch (const std::exception &error) {
        if (!guard) co_return;
        guard->m_syncing = false;
        // Old rows are dropped on failure, so the error does not stand beside a list that may be
        // out of date.
        guard->m_rows.clear();
        guard->m_errorMessage =
            QStringLiteral("Failed to load campaigns: ") + QString::fromUtf8(error.what());
    }
    guard->m_loading = false;
    emit guard->changed();
}

QCoro::Task<> InventoryCampaignListScreen::openCampaignTask(int index)
{
    // A double tap would open the campaign twice.
    if (isClosed() || m_opening || index < 0 || index >= m_rows.size()) co_return;
    // The new screen takes its own copy of the row, so a refresh that replaces m_rows does not
    // affect it.
    Screen *rooms = new CampaignSpaceListScreen(m_rows.at(index));
    m_opening = true;
    const Guard guard(this);
    co_await UiServices::instance().push(rooms);
    if (guard) guard->m_opening = false;
}
