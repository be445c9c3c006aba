/*
 * Fetches a list, turns its elements into cards and sends changes to it, for the tabs derived from
 * it. loadTask replaces m_items, and rebuildCards derives m_cards from it through the virtual
 * cardFor; send runs one change at a time and reloads on success. The tab may be destroyed during
 * a request, so both go through a guard afterwards. The first load belongs in the derived
 * constructors, since cardFor would not reach their override during this one.
 */
#include "features/custodian/custodian_list_tab.h"

#include "core/api_client.h"
#include "core/errors.h"
#include "providers/app_state.h"
#include "ui/ui_services.h"

QString memberText(const QJsonObject &object, const QString &key, const QString &fallback)
{
    const QJsonValue value = object.value(key);
    if (value.isDouble()) return QString::number(value.toDouble());
    // An empty text is still a text and is returned as it is; null, missing and boolean members
    // give the fallback.
    return value.isString() ? value.toString() : fallback;
}

CustodianListTab::CustodianListTab(Source source, QObject *parent)
    : Screen(parent), m_source(std::move(source))
{}

void CustodianListTab::setLoading(bool loading)
{
    if (loading == m_loading) return;
    m_loading = loading;
    emit loadingChanged();
}

void CustodianListTab::setChangingId(std::optional<QString> id)
{
    if (id == m_changingId) return;
    m_changingId = std::move(id);
    emit changingChanged();
}

void CustodianListTab::rebuildCards()
{
    m_cards.clear();
    // One card per item in the same order, so a card's row is also an index into m_items.
    for (const QJsonValue &item : std::as_const(m_items))
        m_cards.append(cardFor(item.toObject()));
    emit cardsChanged();
}

QCoro::Task<> CustodianListTab::loadTask()
{
    if (isClosed()) co_return;
    const int run = ++m_loadRun;
    setLoading(true);
    const Guard guard(this);
    ApiClient client = AppState::instance().apiClient();
    // The source is copied into the coroutine because the key is needed after the await, when the
    // tab may no longer exist.
    const QString path = m_source.path;
    const std::optional<QMap<QString, QString>> query = m_source.query;
    const QString key = m_source.key;
    QJsonArray items;
    QString error;
    try {
        const QJsonValue reply = co_await client.get(path, query);
        // Anything but a list under the key counts as none.
        for (const QJsonValue &item : reply.toObject().value(key).toArray())
            if (item.isObject()) items.append(item);
    } catch (const std::exception &failure) {
        error = errorText(failure);
    }
    // With loads 1 and 2 under way, the first finds m_loadRun at 2 and leaves without touching the
    // list or the loading flag; the second clears the flag.
    if (!guard || guard->m_loadRun != run) co_return;
    guard->setLoading(false);
    if (!error.isEmpty()) {
        UiServices::instance().showMessage(guard->m_source.failure + error, Tone::Error);
        co_return;
    }
    guard->m_items = items;
    guard->rebuildCards();
}

QCoro::Task<bool> CustodianListTab::send(Change change)
{
    // A second tap while the first change is on its way would send it twice.
    if (isClosed() || m_changingId) co_return false;
    // An empty id still counts as set, so a change to the whole list also blocks further changes.
    setChangingId(change.id);
    const Guard guard(this);
    ApiClient client = AppState::instance().apiClient();
    QString error;
    try {
        if (change.method == "PATCH") {
            const std::optional<QJsonValue> body =
                change.body.isUndefined() ? std::nullopt : std::optional<QJsonValue>(change.body);
            co_await client.patch(change.path, body);
        } else {
            co_await client.post(change.path, change.body);
        }
    } catch (const std::exception &failure) {
        error = errorText(failure);
    }
    // With the tab gone no message is shown, but the outcome is still returned.
    if (!guard) co_return error.isEmpty();
    guard->setChangingId(std::nullopt);
    UiServices &ui = UiServices::instance();
    if (!error.isEmpty()) {
        ui.showMessage(change.failure + error, Tone::Error);
        co_return false;
    }
    if (!change.done.isEmpty()) ui.showMessage(change.done, Tone::Success);
    co_await guard->loadTask();
    co_return true;
}
