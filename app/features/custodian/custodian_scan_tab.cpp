/*
 * Turns a detected code into a server lookup, a sheet of permitted actions and, once a row is
 * tapped, a custody request. onDetect stops the scanner and starts handleScannedCode, which keeps
 * scanning off until the action sheet has closed; tapped rows meanwhile reach performActionTask,
 * directly or through a dialog that supplies the payload. The tab may be gone after a co_await, so
 * the coroutines that still need it hold a Guard and test it before touching members again.
 * Scanning and acting are tracked apart, in m_scanEnabled and m_acting.
 */
#include "features/custodian/custodian_scan_tab.h"

#include "core/connectivity_service.h"
#include "core/custody_queue.h"
#include "core/errors.h"
#include "core/rfid_service.h"
#include "core/settings_service.h"
#include "core/sync_push.h"
#include "core/sync_runner.h"
#include "features/custodian/custody_dialogs.h"
#include "providers/app_state.h"
#include "ui/ui_services.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCustody, "velquin.custody")

namespace {

// Looks at both the list of roles and the single role, so a login that fills only one of them
// still counts. An administrator passes as a manager.
bool isManager(const AuthState &auth)
{
    return auth.roles.contains(kManagerRole) || auth.roles.contains(kAdminRole) ||
           auth.role == kManagerRole || auth.role == kAdminRole;
}

// A reply that is no object reads as an empty one, so a wrong shape, a missing key and a JSON null
// all end as nullopt instead of an error.
std::optional<QVariantMap> objectMember(const QJsonValue &reply, const QString &key)
{
    const QJsonValue value = reply.toObject().value(key);
    if (!value.isObject()) return std::nullopt;
    return value.toObject().toVariantMap();
}

} // namespace

CustodianScanTab::CustodianScanTab(QObject *parent) : Screen(parent), m_scanner(new CodeScanner(this))
{
    setTitle(QStringLiteral("Scan"));
    connect(m_scanner, &CodeScanner::codesDetected, this, &CustodianScanTab::onDetect);
    // The handheld's own barcode engine would hold the camera.
    RFIDService::disableBarcodeScanner();
    // Comes last, when the detection signal is connected and the handheld's own engine has been
    // told to stop.
    m_scanner->askAndStart();
}

void CustodianScanTab::onDetect(const QStringList &codes)
{
    if (!m_scanEnabled || isClosed() || codes.isEmpty()) return;
    // Only the first code of a detection counts; if it is empty, the whole detection is dropped
    // and scanning goes on.
    const QString code = codes.first();
    if (code.isEmpty()) return;
    // Cleared before the scanner stops, so a detection that still arrives is turned away above.
    setScanEnabled(false);
    m_scanner->stop();
    handleScannedCode(code);
}

// Takes the code by value: the coroutine outlives the local string in onDetect that it is started
// with.
QCoro::Task<> CustodianScanTab::handleScannedCode(QString code)
{
    if (isClosed()) co_return;
    const Guard guard(this);
    UiServices &ui = UiServices::instance();
    auto *loading = new CustodyLoadingSheet;
    // The local QPointer is needed besides m_loadingSheet because the member cannot be read if the
    // tab goes away during the lookup.
    const QPointer<Screen> loadingSheet(loading);
    m_loadingSheet = loading;
    ui.showSheet(loading);

    const CustodyFacts facts = co_await lookUp(code);
    // Popped before the guard is tested; otherwise a tab that vanished during the lookup would
    // leave behind a sheet the user cannot dismiss.
    if (loadingSheet) ui.pop(loadingSheet);
    if (!guard) co_return;

    auto *sheet = new CustodyActionSheet(facts);
    guard->m_actionSheet = sheet;
    // The tab is the connection's context, so the raw pointer in the lambda is not used after the
    // tab is destroyed. The code is copied because the sheet does not hand it back with the row.
    connect(sheet, &CustodyActionSheet::rowChosen, guard.get(),
            [tab = guard.get(), code](CustodyActionSheet::RowKind kind) { tab->onRowChosen(code, kind); });
    co_await ui.showSheet(sheet);
    if (!guard) co_return;
    guard->setScanEnabled(true);
    guard->m_scanner->start();
}

// Whatever cannot be learnt (offline, unknown code, a server failure, a reply of another shape) leaves
// the asset and its custody unknown; the sheet opens all the same.
QCoro::Task<CustodyFacts> CustodianScanTab::lookUp(QString code)
{
    // Being static, the lookup touches no member and can finish without the tab. The code is
    // stored first, so even a failed lookup gives the sheet something to name.
    CustodyFacts facts;
    facts.code = code;
    try {
        const std::optional<ApiClient> stored = co_await SyncRunner::storedClient();
        if (stored) {
            ApiClient api = *stored;
            const QString path = QStringLiteral("/api/assets/by-qr");
            const std::optional<QMap<QString, QString>> query =
                QMap<QString, QString>{{QStringLiteral("qrCode"), code}};
            const QJsonValue reply = co_await api.get(path, query);
            facts.asset = objectMember(reply, QStringLiteral("asset"));
            if (const auto custody = objectMember(reply, QStringLiteral("custody"))) {
                const QVariant status = custody->value(QStringLiteral("status"));
                // A status that is not a string stays unset, which the sheet treats as no custody.
                // The holder's id is converted instead: a numeric 7 becomes "7" and can be
                // compared with userId.
                if (status.typeId() == QMetaType::QString) facts.status = status.toString();
                facts.custodianUserId = custody->value(QStringLiteral("custodian_user_id")).toString();
            }
        }
    } catch (const std::exception &error) {
        qCDebug(lcCustody).noquote() << "Looking up a scanned code failed:" << errorText(error);
    }
    // Outside the try block, so the user and the manager flag are filled in even when the lookup
    // failed.
    const AuthState &auth = AppState::instance().authState();
    facts.manager = isManager(auth);
    if (auth.userId) {
        facts.userId = *auth.userId;
    } else {
        const std::optional<QString> stored = co_await SettingsService::getUserId();
        facts.userId = stored.value_or(QString());
    }
    co_return facts;
}

void CustodianScanTab::onRowChosen(const QString &code, CustodyActionSheet::RowKind kind)
{
    // The tasks are started and not awaited here; handleScannedCode is still waiting for the sheet
    // to close.
    switch (kind) {
    case CustodyActionSheet::RowKind::Accept:
        performAction(code, QStringLiteral("ACCEPT"));
        break;
    case CustodyActionSheet::RowKind::Reject:
        performAction(code, QStringLiteral("REJECT"));
        break;
    case CustodyActionSheet::RowKind::Return:
        performAction(code, QStringLiteral("RETURN"));
        break;
    case CustodyActionSheet::RowKind::TransferDialog:
        showTransferDialog(code);
        break;
    case CustodyActionSheet::RowKind::DisposeDialog:
        showDisposeDialog(code);
        break;
    }
}

// Wraps the task for callers that want a ScreenAction; the dialog methods await performActionTask
// itself.
ScreenAction CustodianScanTab::performAction(QString code, QString action, std::optional<QJsonObject> payload)
{
    return performActionTask(std::move(code), std::move(action), std::move(payload));
}

QCoro::Task<> CustodianScanTab::performActionTask(QString code, QString action,
                                                  std::optional<QJsonObject> payload)
{
    if (m_acting) co_return; // a second tap while the first is on its way
    const Guard guard(this);
    UiServices &ui = UiServices::instance();
    // Nothing is awaited on the offline path, so no second tap can slip in and m_acting need not
    // be set.
    if (!ConnectivityService::instance().isOnline()) {
        try {
            CustodyQueue::add(code, action, payload);
            ui.showMessage(QStringLiteral("Offline: custody action queued successfully."), Tone::Warning);
        } catch (const std::exception &error) {
            ui.showMessage(QStringLiteral("Failed to queue offline: ") + errorText(error), Tone::Error);
        }
        co_return;
    }

    setActing(true);
    // Collects a thrown error and an unknown action alike, so both are reported in one place
    // below.
    std::optional<QString> failure;
    try {
        const std::optional<ApiClient> stored = co_await SyncRunner::storedClient();
        if (!stored) throw ApiException(401, QStringLiteral("Not signed in to a server"));
        const QJsonObject body = payload.value_or(QJsonObject());
        const ApiClient client = *stored;
        const bool known = co_await SyncPush::sendCustodyAction(client, action, code, body);
        if (!known) failure = QStringLiteral("Unknown action ") + action;
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    // Runs on success and failure, or the sheet would stay busy. The messages below do not depend
    // on the tab and appear even if it has gone.
    if (CustodianScanTab *tab = guard.get()) tab->setActing(false);
    if (failure) {
        qCDebug(lcCustody).noquote() << "Custody action" << action << "failed:" << *failure;
        ui.showMessage(QStringLiteral("Action failed: ") + *failure, Tone::Error);
        co_return;
    }
    ui.showMessage(QStringLiteral("✓ %1 action completed successfully.").arg(action), Tone::Success);
}

QCoro::Task<> CustodianScanTab::showTransferDialog(QString code)
{
    closeSheets();
    QList<QVariantMap> users;
    try {
        // A failed read leaves the list empty: the dialog still opens, but without a recipient its
        // transfer does nothing.
        users = CustodyQueue::users();
    } catch (const std::exception &error) {
        qCWarning(lcCustody).noquote() << "Reading the users failed:" << errorText(error);
    }
    if (isClosed()) co_return;
    const Guard guard(this);
    Screen *dialog = new CustodyTransferDialog(users);
    const QVariantMap chosen = (co_await UiServices::instance().showDialog(dialog)).toMap();
    // Cancelling gives an empty map. A confirmed transfer does not, even without notes:
    // {"toUserId": "7", "notes": ""} still has two keys.
    if (!guard || chosen.isEmpty()) co_return;
    const std::optional<QJsonObject> payload = QJsonObject::fromVariantMap(chosen);
    co_await guard->performActionTask(code, QStringLiteral("TRANSFER"), payload);
}

QCoro::Task<> CustodianScanTab::showDisposeDialog(QString code)
{
    closeSheets();
    if (isClosed()) co_return;
    const Guard guard(this);
    Screen *dialog = new CustodyDisposeDialog;
    const QVariantMap answer = (co_await UiServices::instance().showDialog(dialog)).toMap();
    if (!guard || answer.isEmpty()) co_return;
    // The dialog asks only for the reason; physicallyPresent is set to true here for each
    // disposal.
    const std::optional<QJsonObject> payload =
        QJsonObject{{QStringLiteral("reason"), answer.value(QStringLiteral("reason")).toString()},
                    {QStringLiteral("physicallyPresent"), true}};
    co_await guard->performActionTask(code, QStringLiteral("DISPOSE"), payload);
}

void CustodianScanTab::closed()
{
    // The loading sheet is taken down too, as it would otherwise cover the next screen until the
    // lookup ends.
    m_scanner->release();
    closeSheets();
}

void CustodianScanTab::closeSheets()
{
    UiServices *ui = UiServices::installed();
    if (!ui) return;
    if (m_loadingSheet) ui->pop(m_loadingSheet);
    if (m_actionSheet) ui->pop(m_actionSheet);
}

void CustodianScanTab::setScanEnabled(bool enabled)
{
    if (enabled == m_scanEnabled) return;
    m_scanEnabled = enabled;
    emit scanEnabledChanged();
}

void CustodianScanTab::setActing(bool acting)
{
    // The sheet has already been closed when a transfer or disposal runs, so then only the flag
    // changes.
    m_acting = acting;
    if (m_actionSheet) m_actionSheet->setBusy(acting);
}
