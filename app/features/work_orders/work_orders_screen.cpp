/*
 * Loads work orders from the local store, hands them to the list model and runs the actions of the
 * detail sheet. Opening, refreshing and finishing a change all go through load(), which refills
 * the model and then applies the current filter again. The sheet reaches back through callbacks
 * holding a QPointer, so a callback does nothing once this screen is gone. Store failures are
 * logged here and not passed on to the caller.
 */
#include "features/work_orders/work_orders_screen.h"

#include "core/errors.h"
#include "core/work_order_store.h"
#include "features/work_orders/work_order_detail_sheet.h"
#include "ui/row_routes.h"
#include "ui/ui_services.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcWorkOrdersScreen, "velquin.workorders.screen")

WorkOrdersScreen::WorkOrdersScreen(QObject *parent) : Screen(parent), m_orders(new WorkOrderListModel(this))
{
    setTitle(QStringLiteral("Work Orders"));
    // Runs within the constructor, so the model is already filled when the screen is first shown.
    load();
}

QStringList WorkOrdersScreen::filters()
{
    return QStringList{kAll} + WorkOrderStore::statuses();
}

QString WorkOrdersScreen::formatDate(const QVariant &text)
{
    if (text.isNull() || !text.isValid()) return QStringLiteral("");
    const QString value = text.toString();
    // The text is cut and not parsed: "2024-03-05T10:00:00Z" gives "2024-03-05".
    return value.size() < 10 ? QStringLiteral("") : value.left(10);
}

QString WorkOrdersScreen::statusColor(const QString &status)
{
    // Matched by position with WorkOrderStore::statuses(), so the two lists must keep the same
    // order, and a status beyond the sixth would run past the end of this one. Unknown statuses
    // are grey.
    static const QStringList colours{QStringLiteral("blue"),  QStringLiteral("orange"),
                                     QStringLiteral("amber"), QStringLiteral("green"),
                                     QStringLiteral("teal"),  QStringLiteral("grey")};
    const qsizetype index = WorkOrderStore::statuses().indexOf(status);
    return index < 0 ? QStringLiteral("grey") : colours.at(index);
}

QString WorkOrdersScreen::priorityColor(const QString &priority)
{
    if (priority == QLatin1String("Critical")) return QStringLiteral("red");
    if (priority == QLatin1String("High")) return QStringLiteral("orange");
    if (priority == QLatin1String("Medium")) return QStringLiteral("amber");
    return QStringLiteral("grey");
}

void WorkOrdersScreen::setLoading(bool loading)
{
    // m_loading starts as true, so the first load() signals only when it finishes.
    if (loading == m_loading) return;
    m_loading = loading;
    emit loadingChanged();
}

void WorkOrdersScreen::load()
{
    if (isClosed()) return;
    setLoading(true);
    QList<QVariantMap> rows;
    // A failed read leaves `rows` empty, so the tab then shows no orders instead of the previous
    // ones.
    try {
        rows = WorkOrderStore::recent(kLimit);
    } catch (const std::exception &error) {
        qCWarning(lcWorkOrdersScreen).noquote() << "Reading the work orders failed:" << errorText(error);
    }
    // Copied before the move on the next line empties `rows`.
    m_workOrders = rows;
    m_orders->setWorkOrders(std::move(rows));
    setLoading(false);
    // setWorkOrders() has just made every row visible; this brings the chosen filter back.
    applyFilter();
}

void WorkOrdersScreen::selectFilter(const QString &filter)
{
    // Names outside filters() are ignored, so m_filter is always "All" or a known status.
    if (!filters().contains(filter)) return;
    if (filter != m_filter) {
        m_filter = filter;
        emit filterChanged();
    }
    applyFilter();
}

void WorkOrdersScreen::applyFilter()
{
    // The model takes an empty string as no filter, so "All" is translated here.
    m_orders->filter(m_filter == kAll ? QString() : m_filter);
}

QCoro::Task<> WorkOrdersScreen::showDetailTask(QVariantMap workOrder)
{
    if (isClosed() || workOrder.isEmpty()) co_return;
    // The callbacks below can run after this screen has been destroyed, so they hold this pointer
    // and test it instead of capturing `this`.
    const QPointer<WorkOrdersScreen> self(this);
    WorkOrderDetailSheet::Actions actions;
    actions.statusColor = [](const QString &status) { return statusColor(status); };
    actions.updateStatus = [self](const QString &id, const QString &status) {
        if (self) self->updateStatus(id, status);
    };
    actions.viewAsset = [self, workOrder] {
        if (self) self->showAssetDetail(workOrder);
    };
    actions.reload = [self] {
        if (self) self->load();
    };
    auto *sheet = new WorkOrderDetailSheet(workOrder, std::move(actions));
    co_await UiServices::instance().showSheet(sheet);
}

QCoro::Task<> WorkOrdersScreen::showAssetDetailTask(QVariantMap workOrder)
{
    if (isClosed()) co_return;
    std::optional<QVariantMap> asset;
    try {
        asset = WorkOrderStore::assetOf(workOrder);
    } catch (const std::exception &error) {
        qCWarning(lcWorkOrdersScreen).noquote() << "Reading the asset failed:" << errorText(error);
    }
    // Empty both when the store has no such asset and when the read failed; no page opens in
    // either case.
    if (!asset) co_return;
    Screen *page = RowRoutes::create(RowRoutes::assetDetail, *asset);
    if (!page) co_return;
    co_await UiServices::instance().push(page);
}

QCoro::Task<> WorkOrdersScreen::updateStatusTask(QString id, QString status)
{
    // Order 7 set to "Done" gives the key "7\nDone", so only the identical change is held back;
    // another status for the same order passes.
    const QString change = id + QLatin1Char('\n') + status;
    if (m_changing.contains(change)) co_return;
    m_changing.insert(change);
    const Guard guard(this);
    try {
        co_await WorkOrderStore::changeStatus(id, status);
    } catch (const std::exception &error) {
        qCWarning(lcWorkOrdersScreen).noquote() << "Recording the status failed:" << errorText(error);
    }
    // The screen may be gone after the wait, and m_changing with it.
    if (!guard.get()) co_return;
    // Removed after success and failure alike, otherwise the same change could not be sent again
    // from this screen.
    guard->m_changing.remove(change);
    if (guard) guard->load();
}
