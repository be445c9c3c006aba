/*
 * Loads the pending approval requests, shows them as text cards and sends the user's decisions.
 * Each load takes a serial number, and a reply is used only while its number is still the latest.
 * A decision runs from the dialog through the post to a fresh load, with one flag keeping a second
 * decision out. The coroutines can outlive the screen, so they test a guard after each wait before
 * touching its members.
 */
#include "features/approvals/approvals_screen.h"

#include "core/connectivity_service.h"
#include "core/errors.h"
#include "providers/app_state.h"
#include "ui/ui_services.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

// Empty when the user has neither name; cardOf then shows "System" for the initiator.
QString nameOf(const QJsonObject &user)
{
    const QString display = user.value("display_name"_L1).toString();
    return display.isEmpty() ? user.value("username"_L1).toString() : display;
}

QString kindOf(const QJsonObject &request)
{
    // "CUSTODY_TRANSFER" is shown as "TRANSFER". A type that is missing or not a string becomes
    // "N/A".
    const QJsonValue type = request.value("action_type"_L1);
    QString kind = type.isString() ? type.toString() : u"N/A"_s;
    return kind.remove(u"CUSTODY_"_s).remove(u"ASSET_"_s);
}

QString createdAtOf(const QJsonObject &request)
{
    const QString text = request.value("created_at"_L1).toString();
    if (text.isEmpty()) return {};
    // A time with a zone is converted to local time. Text that does not parse is cut to 16
    // characters, which for an ISO-like text ends after the minutes.
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) return text.left(16);
    // Local time, year-month-day hours:minutes.
    return at.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s);
}

} // namespace

ApprovalsScreen::ApprovalsScreen(QObject *parent) : Screen(parent)
{
    setTitle(u"Pending Approvals"_s);
    ConnectivityService &connectivity = ConnectivityService::instance();
    // The current state is read before loadTask runs, because the load decides by it whether to
    // ask the server. Later reports only change the flag and do not start a load.
    m_online = connectivity.isOnline();
    connect(connectivity.onConnectivityChanged(this), &ConnectivityStream::changed, this,
            &ApprovalsScreen::setOnline);
    loadTask();
}

QVariantList ApprovalsScreen::requests() const
{
    QVariantList cards;
    for (const QJsonValue &request : m_requests)
        cards.append(cardOf(request.toObject()));
    return cards;
}

QVariantMap ApprovalsScreen::cardOf(const QJsonObject &request)
{
    const QJsonObject asset = request.value("subject_asset"_L1).toObject();
    const QJsonObject subjectUser = request.value("subject_user"_L1).toObject();
    const QString initiator = nameOf(request.value("initiated_by_user"_L1).toObject());
    const QString assetName = asset.value("name"_L1).toString();
    const QJsonValue qr = asset.value("qr_code"_L1);
    const QString qrText = qr.isString()   ? qr.toString()
                           : qr.isDouble() ? QString::number(qr.toDouble())
                                           : u"N/A"_s;
    // The username decides whether the line appears, although nameOf prefers the display name for
    // its text.
    const bool hasTarget = !subjectUser.value("username"_L1).toString().isEmpty();
    const QString reason = request.value("payload"_L1).toObject().value("reason"_L1).toString();
    return {
        {u"kind"_s, kindOf(request)},
        {u"createdAt"_s, createdAtOf(request)},
        {u"asset"_s, assetName.isEmpty() ? QString() : u"Asset: %1 (QR: %2)"_s.arg(assetName, qrText)},
        {u"targetUser"_s, hasTarget ? u"Target User: "_s + nameOf(subjectUser) : QString()},
        {u"initiator"_s, u"Initiator: "_s + (initiator.isEmpty() ? u"System"_s : initiator)},
        {u"reason"_s, reason.isEmpty() ? QString() : u"Reason: "_s + reason},
    };
}

void ApprovalsScreen::setLoading(bool loading)
{
    if (loading == m_loading) return;
    m_loading = loading;
    emit loadingChanged();
}

void ApprovalsScreen::setOnline(bool online)
{
    if (online == m_online) return;
    m_online = online;
    emit onlineChanged();
}

void ApprovalsScreen::setDeciding(bool deciding)
{
    if (deciding == m_deciding) return;
    m_deciding = deciding;
    emit decidingChanged();
}

void ApprovalsScreen::setRequests(const QJsonArray &requests)
{
    m_requests = requests;
    emit requestsChanged();
}

QCoro::Task<> ApprovalsScreen::loadTask()
{
    if (isClosed()) co_return;
    // Only the latest load writes the list: an older reply arriving late would show a stale one.
    const int serial = ++m_loadSerial;
    // The serial has already been raised here, so a reply still on its way from an earlier online
    // load is dropped and cannot refill the emptied list.
    if (!m_online) {
        setLoading(false);
        setRequests({});
        co_return;
    }
    setLoading(true);
    const Guard guard(this);
    QJsonValue reply;
    try {
        ApiClient client = AppState::instance().apiClient();
        const QString path = u"/api/approvals/list"_s;
        reply = co_await client.get(path);
    } catch (const std::exception &error) {
        // A superseded load fails silently and leaves the loading flag alone, as that now belongs
        // to the newer load.
        if (!guard || serial != guard->m_loadSerial) co_return;
        guard->setLoading(false);
        UiServices::instance().showMessage(u"Failed to load approvals: "_s + errorText(error), Tone::Error);
        co_return;
    }
    if (!guard || serial != guard->m_loadSerial) co_return;
    // A reply without a "requests" array gives an empty list, not an error.
    guard->setRequests(reply.toObject().value("requests"_L1).toArray());
    guard->setLoading(false);
}

QCoro::Task<> ApprovalsScreen::decideTask(int index, bool approve)
{
    // One decision at a time: a second tap, on this card or another, waits for the first to end.
    if (isClosed() || m_deciding || index < 0 || index >= m_requests.size()) co_return;
    const Guard guard(this);
    setDeciding(true);
    // Copied before the dialog opens: a reload during the wait may replace the list, and the same
    // index could then mean another request.
    const QJsonObject request = m_requests.at(index).toObject();
    const QString action = approve ? u"Approve"_s : u"Reject"_s;
    auto *dialog = new ApprovalDecisionScreen(action);
    const QVariant answer = co_await UiServices::instance().showDialog(dialog);
    if (!guard) co_return;
    // An invalid answer means cancelled. Confirming with an empty note still returns a map, which
    // is valid, so the decision is sent with empty notes.
    if (!answer.isValid()) {
        guard->setDeciding(false);
        co_return;
    }

    const QString decision = approve ? u"Approved"_s : u"Rejected"_s;
    const QJsonObject body{
        {u"requestId"_s, request.value("id"_L1)},
        {u"stageId"_s, request.value("active_stage"_L1).toObject().value("id"_L1)},
        {u"decision"_s, decision},
        {u"notes"_s, answer.toMap().value(u"notes"_s).toString().trimmed()},
    };
    // After a successful post the flag stays set until the reload below clears it, so the screen
    // shows one continuous loading phase.
    guard->setLoading(true);
    try {
        ApiClient client = AppState::instance().apiClient();
        const QString path = u"/api/approvals/decision"_s;
        const QJsonValue payload = body;
        co_await client.post(path, payload);
    } catch (const std::exception &error) {
        // On failure the list is left as it was and both flags are cleared, so the same card can
        // be decided again.
        if (!guard) co_return;
        guard->setLoading(false);
        guard->setDeciding(false);
        UiServices::instance().showMessage(u"Failed to submit decision: "_s + errorText(error), Tone::Error);
        co_return;
    }
    if (!guard) co_return;
    UiServices::instance().showMessage(u"Request successfully %1."_s.arg(decision), Tone::Success);
    // Released before the reload, so a slow list request does not hold up the next decision.
    guard->setDeciding(false);
    co_await guard->loadTask();
}

ApprovalDecisionScreen::ApprovalDecisionScreen(const QString &action, QObject *parent)
    : Screen(parent), m_action(action)
{
    setTitle(action + u" Request"_s);
}

void ApprovalDecisionScreen::confirm(const QString &notes)
{
    // The note is passed on untrimmed; decideTask trims it when it builds the request.
    close(QVariantMap{{u"notes"_s, notes}});
}
