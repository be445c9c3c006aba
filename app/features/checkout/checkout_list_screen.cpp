/*
 * Fetches the user's inspections, turns them into card texts and opens a sweep for the one tapped.
 * m_inspections and m_cards are filled together and share positions, so the index of a card finds
 * the JSON handed to the sweep. A sweep that closes with true leads to a fresh load. Loads may
 * overlap; the run number decides which of them may still publish its result.
 */
#include "features/checkout/checkout_list_screen.h"

#include "core/errors.h"
#include "core/settings_service.h"
#include "core/sync_runner.h"
#include "features/checkout/checkout_sweep_screen.h"
#include "ui/ui_services.h"

#include <QJsonValue>

CheckoutListScreen::CheckoutListScreen(QObject *parent) : Screen(parent)
{
    setTitle(QStringLiteral("Checkout Inspections"));
    load();
}

QVariantMap CheckoutListScreen::cardFor(const QJsonObject &inspection)
{
    // A missing or oddly typed level turns into an empty object, so the lookups below it yield
    // empty texts and the card is still built.
    const QJsonObject space = inspection.value("space").toObject();
    const QJsonObject floor = space.value("floor").toObject();
    const QJsonObject property = floor.value("property").toObject();
    const QJsonValue name = space.value("name");
    const qsizetype expected = inspection.value("items").toArray().size();
    return {
        {QStringLiteral("title"), name.isString() ? name.toString() : QStringLiteral("Unknown Room")},
        {QStringLiteral("place"),
         property.value("name").toString() + QStringLiteral(" • ") + floor.value("name").toString()},
        {QStringLiteral("expected"),
         QString::number(expected) + QStringLiteral(" expected assets to verify")},
    };
}

void CheckoutListScreen::finishLoading(QString error, QJsonArray inspections)
{
    m_loading = false;
    m_errorMessage = std::move(error);
    // After a failure the earlier inspections and cards stay in place, and the message is shown
    // beside them.
    if (m_errorMessage.isEmpty()) {
        m_inspections = std::move(inspections);
        m_cards.clear();
        for (const QJsonValue &inspection : std::as_const(m_inspections))
            m_cards.append(cardFor(inspection.toObject()));
    }
    emit stateChanged();
}

QCoro::Task<> CheckoutListScreen::loadTask()
{
    if (isClosed()) co_return;
    // Each load takes its own number and compares it after every wait. If a refresh raises the
    // counter from 1 to 2 while the first load waits, that load finds 2 instead of 1 and ends,
    // leaving m_loading set for the second to clear.
    const int run = ++m_loadRun;
    m_loading = true;
    m_errorMessage.clear();
    emit stateChanged();

    const Guard guard(this);
    const std::optional<ApiClient> client = co_await SyncRunner::storedClient();
    if (!guard || guard->m_loadRun != run) co_return;
    const std::optional<QString> userId = co_await SettingsService::getUserId();
    if (!guard || guard->m_loadRun != run) co_return;
    if (!client || !userId || userId->isEmpty()) {
        guard->finishLoading(QStringLiteral("Auth details missing. Please log in again."), {});
        co_return;
    }

    QString error;
    QJsonArray inspections;
    try {
        const QString path = QStringLiteral("/api/checkout/inspections");
        const std::optional<QMap<QString, QString>> query =
            QMap<QString, QString>{{QStringLiteral("assigned_to"), *userId}};
        ApiClient api = *client;
        const QJsonValue reply = co_await api.get(path, query);
        if (!reply.isArray()) {
            error = QStringLiteral("Invalid response format");
        } else {
            // Only objects can be inspections; anything else in the list is left out.
            for (const QJsonValue &entry : reply.toArray())
                if (entry.isObject()) inspections.append(entry);
        }
    } catch (const std::exception &failure) {
        error = QStringLiteral("Failed to load inspections: ") + errorText(failure);
    }
    // Stands behind the try block so that a late error is held back just like a late list.
    if (!guard || guard->m_loadRun != run) co_return;
    guard->finishLoading(error, inspections);
}

QCoro::Task<> CheckoutListScreen::openInspectionTask(int index)
{
    // A second tap while the first one opens would run the same room twice.
    if (isClosed() || m_opening || index < 0 || index >= m_inspections.size()) co_return;
    m_opening = true;
    const Guard guard(this);
    // The sweep is given its own JSON object, so a reload of this list does not alter the
    // inspection being run.
    Screen *sweep = new CheckoutSweepScreen(m_inspections.at(index).toObject());
    const QVariant result = co_await UiServices::instance().push(sweep);
    if (!guard) co_return;
    // Released before the reload, so the wait for the server does not block the next tap.
    guard->m_opening = false;
    if (result.toBool()) co_await guard->loadTask();
}
