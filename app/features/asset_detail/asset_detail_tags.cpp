/*
 * Writes, erases and unassigns the asset's RFID tag, and starts the synchronisation that follows.
 * Assigning runs through ensureReader, requestCode, confirmWrite and writeWithProgress, and each
 * step can end the chain. The database is changed only after the reader has reported a good write,
 * or straight away when the user chose to unassign without erasing. The helpers report their own
 * errors and return false or nothing, so the calling task just stops. After a database change
 * autoSync is started without waiting and loadAssetData refreshes the page.
 */
#include "core/asset_record.h"
#include "core/errors.h"
#include "core/rfid_service.h"
#include "core/settings_service.h"
#include "core/sync_runner.h"
#include "core/time_util.h"
#include "features/asset_detail/asset_detail_screen.h"
#include "features/asset_detail/asset_tag_dialog.h"
#include "providers/app_state.h"
#include "ui/placeholder_screen.h"
#include "ui/ui_services.h"

#include <QCoro/QCoroTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

namespace {

// Used twice by the erase path: shown in the question and then written to the tag, so the user
// sees exactly what will be written.
const QString kBlankCode = QStringLiteral("000000000000000000000000");

// The "Write Tag" or "Erase Tag" question; the trigger answers like its action button.
AssetTagDialogScreen *writeDialog(const QString &title, const QString &prompt, const QString &caption,
                                  const QString &code, const QString &hint, const QString &actionLabel,
                                  bool destructive)
{
    auto *dialog = new AssetTagDialogScreen(title);
    dialog->addLine(QStringLiteral("text"), prompt);
    dialog->addLine(QStringLiteral("caption"), caption);
    dialog->addLine(QStringLiteral("code"), code);
    dialog->addLine(QStringLiteral("text"), hint);
    // The two answers are plain booleans because confirmWrite reads the result with toBool. The
    // dialog in unassignTagTask uses text answers instead, as it has three outcomes.
    dialog->addButton(QStringLiteral("Cancel"), false);
    dialog->addButton(actionLabel, true, destructive);
    dialog->armTrigger(true);
    return dialog;
}

// Both a server address and a non-empty token are needed. requestCode treats a false result as an
// error, while autoSyncTask just leaves the changes stored locally.
bool signedInWithServer()
{
    const AppState &state = AppState::instance();
    return !state.serverUrlText().isEmpty() && !state.authState().token.value_or(QString()).isEmpty();
}

// A modal progress dialog that stays until close() is called.
class Progress {
public:
    explicit Progress(const QString &text) : m_screen(new ProgressScreen(text))
    {
        // The result is not awaited: the dialog stays up while the owning coroutine goes on with
        // its work.
        UiServices::instance().showDialog(m_screen);
    }
    // Covers the early co_return paths: leaving the coroutine destroys the object, so the dialog
    // cannot be left on screen.
    ~Progress() { close(); }
    void close()
    {
        // May be called repeatedly. After an explicit close the screen is either closed or
        // deleted, and the QPointer is null in the second case, so the destructor's call then does
        // nothing.
        if (m_screen && !m_screen->isClosed()) UiServices::instance().pop(m_screen);
    }

private:
    QPointer<ProgressScreen> m_screen;
};

} // namespace

// Asks for the firmware version first and connects only if that gives null or throws. True means
// the reader answered or connect raised no error; there is no second probe after connecting.
QCoro::Task<bool> AssetDetailScreen::ensureReader()
{
    const Guard guard(this);
    try {
        const QString probe = QStringLiteral("getFirmwareVersion");
        const QVariant firmware = co_await RFIDService::invoke(probe);
        if (!guard) co_return false;
        if (!firmware.isNull()) {
            guard->m_readerConnected = true;
            // Sent without comparing against the old value, unlike probeReader, so listeners may
            // be told of a state they already have.
            emit guard->readerChanged();
            co_return true;
        }
    } catch (...) {
        // A failed probe is not reported, since it is the normal sign of a reader that is not
        // connected yet; the code goes on to connect.
        if (!guard) co_return false;
    }
    try {
        const QString connectMethod = QStringLiteral("connect");
        co_await RFIDService::invoke(connectMethod);
        // The reader is given its settling time before the caller sends it the next command.
        co_await QCoro::sleepFor(RFIDService::connectSettleDelay());
    } catch (const std::exception &error) {
        if (!guard) co_return false;
        UiServices::instance().showMessage(QStringLiteral("UHF RFID connection failed: ") +
                                               getFriendlyRfidErrorMessage(error),
                                           Tone::Error, 4000);
        co_return false;
    }
    if (!guard) co_return false;
    guard->m_readerConnected = true;
    emit guard->readerChanged();
    co_return true;
}

// Asks the server for one code based on the asset's property, floor, space and category. The
// result is either a non-empty code or nothing, and in the second case the user has been told if
// the page is still there.
QCoro::Task<std::optional<QString>> AssetDetailScreen::requestCode()
{
    const Guard guard(this);
    Progress progress(QStringLiteral("Generating tag code from server..."));
    const QString failurePrefix = QStringLiteral("Failed to generate tag code: ");
    if (!signedInWithServer()) {
        // Closed by hand before the message is shown; the destructor would only act at co_return,
        // after it.
        progress.close();
        UiServices::instance().showMessage(
            failurePrefix + QStringLiteral("Not logged in or server not configured"), Tone::Error, 4000);
        co_return std::nullopt;
    }
    QJsonValue reply;
    try {
        // The endpoint takes a list, so the single asset is sent as an array of one object, and
        // the reply is read back from element 0 in the same way.
        const QJsonArray body{QJsonObject{
            {QStringLiteral("property_id"),
             QJsonValue::fromVariant(m_record.value(QStringLiteral("property_id")))},
            {QStringLiteral("floor"), QJsonValue::fromVariant(m_record.value(QStringLiteral("floor_level")))},
            {QStringLiteral("space_id"), QJsonValue::fromVariant(m_record.value(QStringLiteral("space_id")))},
            {QStringLiteral("category"),
             QJsonValue::fromVariant(m_record.value(QStringLiteral("category")))}}};
        ApiClient client = AppState::instance().apiClient();
        const QString path = QStringLiteral("/api/rfid/generate-codes");
        const QJsonValue payload = body;
        reply = co_await client.post(path, payload);
    } catch (const std::exception &error) {
        progress.close();
        if (!guard) co_return std::nullopt;
        UiServices::instance().showMessage(failurePrefix + errorText(error), Tone::Error, 4000);
        co_return std::nullopt;
    }
    progress.close();
    if (!guard) co_return std::nullopt;
    // Qt's JSON accessors give empty values instead of throwing, so a reply that is not an array,
    // an empty array and a missing epc_hex all arrive here as a non-string and share the one error
    // message below.
    const QJsonValue epc = reply.toArray().at(0).toObject().value(QStringLiteral("epc_hex"));
    if (!epc.isString() || epc.toString().isEmpty()) {
        UiServices::instance().showMessage(QStringLiteral("Failed to generate tag code from server response"),
                                           Tone::Error, 4000);
        co_return std::nullopt;
    }
    co_return epc.toString();
}

// Expects a dialog that has not been shown yet and takes charge of it, including deleting it if
// the page goes away first.
QCoro::Task<bool> AssetDetailScreen::confirmWrite(AssetTagDialogScreen *dialog)
{
    const Guard guard(this);
    // Until showDialog is called nobody else looks after the dialog, so it is tracked here across
    // the wait. If it has already been deleted the pointer is null and the delete below does
    // nothing.
    const QPointer<AssetTagDialogScreen> question(dialog);
    co_await RFIDService::enableTriggerScan();
    if (!guard) {
        delete question.data();
        co_return false;
    }
    const QVariant answer = co_await UiServices::instance().showDialog(dialog);
    // A dialog closed without an answer gives an invalid QVariant, which toBool reads as false, so
    // only an explicit yes leads to a write.
    co_return guard &&answer.toBool();
}

// A returned reply does not mean success: the reader may answer with a refusal, so callers compare
// it with kWriteOk. Nothing is returned only when the write threw, and that error has already been
// shown.
QCoro::Task<std::optional<QString>> AssetDetailScreen::writeWithProgress(QString code, QString progressText)
{
    const Guard guard(this);
    Progress progress(progressText);
    try {
        const QString reply = co_await RFIDService::writeEpc(code);
        progress.close();
        co_return reply;
    } catch (const std::exception &error) {
        progress.close();
        if (guard)
            UiServices::instance().showMessage(QStringLiteral("Error: ") + getFriendlyRfidErrorMessage(error),
                                               Tone::Error, 4000);
    }
    co_return std::nullopt;
}

QCoro::Task<> AssetDetailScreen::assignTagTask()
{
    if (isClosed()) co_return;
    const Guard guard(this);
    // The reader is checked before a code is requested, so no code is generated on the server when
    // there is nothing to write it with.
    if (!co_await ensureReader() || !guard) co_return;
    const std::optional<QString> code = co_await guard->requestCode();
    if (!guard || !code) co_return;
    AssetTagDialogScreen *dialog = writeDialog(
        QStringLiteral("Write Tag"), QStringLiteral("Place a blank RFID tag near the reader."),
        QStringLiteral("Generated EPC:"), *code,
        QStringLiteral("Pull the gun trigger or tap Write to execute."), QStringLiteral("Write"), false);
    const bool write = co_await guard->confirmWrite(dialog);
    if (!guard || !write) co_return;
    const QString progressText = QStringLiteral("Writing tag...");
    const QString epc = *code;
    const std::optional<QString> reply = co_await guard->writeWithProgress(epc, progressText);
    if (!guard || !reply) co_return;
    // Any reply other than kWriteOk stops here, before the database is touched, so the asset keeps
    // its previous tag assignment.
    if (*reply != RFIDService::kWriteOk) {
        UiServices::instance().showMessage(QStringLiteral("Write failed: ") + *reply, Tone::Error, 4000);
        co_return;
    }
    try {
        const std::optional<QString> userId = co_await SettingsService::getUserId();
        if (!guard) co_return;
        // The row is copied after the wait, so the record stored is the one the page holds now and
        // not the one from when the dialog opened.
        const AssetRow record = guard->m_record;
        AssetRecord::recordTagWritten(record, *code, userId.value_or(QString()));
        const QString assetId = guard->id();
        co_await SettingsService::confirmTag(assetId);
        if (!guard) co_return;
    } catch (const std::exception &error) {
        if (guard)
            UiServices::instance().showMessage(QStringLiteral("Database error: ") + errorText(error),
                                               Tone::Error, 4000);
        co_return;
    }
    // Not awaited, so the page reloads from the local database without waiting for the network.
    guard->autoSync();
    co_await guard->loadAssetData();
    if (!guard) co_return;
    UiServices::instance().showMessage(QStringLiteral("Tag written and assigned successfully!"),
                                       Tone::Success, 4000);
}

// Offers three outcomes: cancel, clear the assignment in the database only, or erase the tag first
// and then clear it.
QCoro::Task<> AssetDetailScreen::unassignTagTask()
{
    if (isClosed()) co_return;
    const Guard guard(this);
    auto *choice = new AssetTagDialogScreen(QStringLiteral("Unassign / Erase RFID Tag"));
    choice->addLine(
        QStringLiteral("text"),
        QStringLiteral("Do you want to physically erase the RFID tag (write all zeros to blank it) "
                       "or just unassign it in the database?"));
    choice->addButton(QStringLiteral("Cancel"), QStringLiteral("cancel"));
    choice->addButton(QStringLiteral("Unassign (DB Only)"), QStringLiteral("db_only"));
    choice->addButton(QStringLiteral("Erase Tag & Unassign"), QStringLiteral("erase_write"), true);
    // Closing the dialog without a choice gives an invalid QVariant, which becomes an empty string
    // and is treated like "cancel" below.
    const QString answer = (co_await UiServices::instance().showDialog(choice)).toString();
    if (!guard || answer.isEmpty() || answer == QLatin1String("cancel")) co_return;

    if (answer == QLatin1String("erase_write")) {
        // Every exit within this branch comes before clearAssignment. If the reader fails, the
        // user declines or the write is refused, the database still shows the tag as assigned.
        if (!co_await guard->ensureReader() || !guard) co_return;
        AssetTagDialogScreen *dialog = writeDialog(
            QStringLiteral("Erase Tag"), QStringLiteral("Place the tag you want to erase near the reader."),
            QStringLiteral("Writing zeros: "), kBlankCode,
            QStringLiteral("Pull the gun trigger or tap Erase to execute."), QStringLiteral("Erase"), true);
        const bool erase = co_await guard->confirmWrite(dialog);
        if (!guard || !erase) co_return;
        const QString progressText = QStringLiteral("Erasing tag (writing zeros)...");
        const QString blank = kBlankCode;
        const std::optional<QString> reply = co_await guard->writeWithProgress(blank, progressText);
        if (!guard || !reply) co_return;
        if (*reply != RFIDService::kWriteOk) {
            UiServices::instance().showMessage(QStringLiteral("Erase failed: ") + *reply, Tone::Error, 4000);
            co_return;
        }
    }
    // Reached directly for "db_only", and for "erase_write" only after the reader has confirmed
    // the blank code.
    co_await guard->clearAssignment();
}

// Clears the tag from the record locally, then starts the synchronisation and reloads. If the page
// disappears during the user lookup, the task ends before anything is changed.
QCoro::Task<> AssetDetailScreen::clearAssignment()
{
    const Guard guard(this);
    Progress progress(QStringLiteral("Clearing tag assignment in database..."));
    try {
        const std::optional<QString> userId = co_await SettingsService::getUserId();
        if (!guard) co_return;
        const AssetRow record = guard->m_record;
        AssetRecord::recordTagCleared(record, userId.value_or(QString()));
    } catch (const std::exception &error) {
        progress.close();
        if (guard)
            UiServices::instance().showMessage(QStringLiteral("Database error: ") + errorText(error),
                                               Tone::Error, 4000);
        co_return;
    }
    guard->autoSync();
    // Closed before the reload, so the progress dialog covers only the database step and does not
    // stay up while the photo address is fetched.
    progress.close();
    co_await guard->loadAssetData();
    if (!guard) co_return;
    UiServices::instance().showMessage(QStringLiteral("Tag unassigned successfully!"), Tone::Success, 4000);
}

QCoro::Task<> AssetDetailScreen::autoSyncTask()
{
    // The messages belong to this page; the synchronisation itself runs on whether or not it stays.
    QPointer<AssetDetailScreen> self(this);
    // The lambda keeps its own copy of the QPointer and tests it at each call, so a message is
    // dropped once the page is deleted or closed.
    auto say = [self](const QString &text, Tone tone, int ms) {
        if (self && !self->isClosed()) UiServices::instance().showMessage(text, tone, ms);
    };
    if (!signedInWithServer()) {
        say(QStringLiteral("Not connected to server. Changes saved offline."), Tone::Warning, 4000);
        co_return;
    }
    say(QStringLiteral("Syncing changes..."), Tone::Info, 2000);
    // The sync status lives in AppState, not on the page, so it is set without testing self and
    // moves on to done or error even after the page has gone.
    AppState::instance().setSyncStatus(SyncStatus::syncing());
    try {
        SyncRunner::Request request;
        // Push sends the local changes and pull fetches the server's, both within one request.
        request.steps = SyncRunner::Push | SyncRunner::Pull;
        co_await SyncRunner::instance().request(request);
        AppState::instance().setSyncStatus(SyncStatus::done(TimeUtil::now()));
        // Removes "Syncing changes..." before the result is shown. It is skipped when the page has
        // gone, since a message on screen by then may belong to another page.
        if (self && !self->isClosed()) UiServices::instance().hideMessage();
        say(QStringLiteral("Sync complete!"), Tone::Success, 2000);
    } catch (const std::exception &error) {
        // A failed synchronisation undoes nothing: the tag change was stored locally before this
        // task began, so only the status and the message differ.
        AppState::instance().setSyncStatus(SyncStatus::error(errorText(error)));
        if (self && !self->isClosed()) UiServices::instance().hideMessage();
        say(QStringLiteral("Auto-sync failed. Changes saved offline."), Tone::Warning, 2000);
    }
}
