/*
 * Runs the outbox page: it reads the queued items into its OutboxModel and sends, retries,
 * discards or exports them. The user's actions start coroutines that return at once while m_busy
 * is set; sending and retrying both lead to push(), which reloads the list before it reports the
 * result. Pushes started elsewhere arrive through SyncRunner's signal, which sets the sending
 * state and triggers a fresh read when they end. Coroutines can outlive the page, so after a wait
 * they reach it only through a Guard.
 */
#include "features/outbox/outbox_screen.h"

#include "core/errors.h"
#include "core/sync_runner.h"
#include "core/time_util.h"
#include "ui/ui_services.h"

#include <QDir>
#include <QStandardPaths>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

QString recordsText(qsizetype count)
{
    return count == 1 ? u"1 record"_s : u"%1 records"_s.arg(count);
}

} // namespace

OutboxScreen::OutboxScreen(QObject *parent) : Screen(parent), m_items(new OutboxModel(this))
{
    setTitle(u"Outbox"_s);
    SyncRunner &runner = SyncRunner::instance();
    connect(&runner, &SyncRunner::pushingChanged, this, [this](bool pushing) {
        if (isClosed()) return;
        setSending(pushing);
        if (!pushing) refresh();
    });
    // Picks up a push that was already running before the page opened, whose start the signal can
    // no longer announce.
    setSending(runner.isPushing());
    // The first read waits for the page to be up, so it shows its progress rather than a frozen frame.
    QTimer::singleShot(0, this, [this] {
        if (!isClosed()) refresh();
    });
}

int OutboxScreen::refusedCount() const
{
    int refused = 0;
    for (const OutboxItem &item : m_items->items())
        refused += item.refused ? 1 : 0;
    return refused;
}

QString OutboxScreen::exportFolder() const
{
    // A folder that was set wins; the app's own data folder serves where no documents folder is
    // reported.
    if (!m_exportFolder.isEmpty()) return m_exportFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                               : documents;
}

void OutboxScreen::refresh()
{
    // The task is not awaited: reload() runs on by itself and shows a failed read as a message.
    reload();
}

// Reads overlap when a push ends while a read runs; only the newest read is shown, so an older one
// finishing last cannot bring sent items back.
QCoro::Task<> OutboxScreen::reload()
{
    const Guard guard(this);
    const quint64 read = ++m_reads;
    QList<OutboxItem> items;
    std::exception_ptr failure;
    try {
        items = co_await OutboxStore::readItems();
    } catch (...) {
        failure = std::current_exception();
    }
    // The guard is tested first because m_reads belongs to the screen. If read 1 ends after read 2
    // has started, 1 no longer equals m_reads and its result is dropped.
    if (!guard || read != guard->m_reads) co_return;
    if (failure) {
        UiServices::instance().showMessage(u"The outbox could not be read: %1"_s.arg(errorText(failure)),
                                           Tone::Error);
        // A failed read shows the current rows again, so the list stays as it is and loading still
        // ends.
        items = guard->m_items->items();
    }
    guard->showItems(items);
}

void OutboxScreen::showItems(const QList<OutboxItem> &items)
{
    m_items->setItems(items);
    emit countChanged();
    // Loading covers the time up to the first result only: nothing sets it back to true, so later
    // refreshes update the list without it.
    if (std::exchange(m_loading, false)) emit loadingChanged();
}

ScreenAction OutboxScreen::sendNow()
{
    return runSendNow();
}

ScreenAction OutboxScreen::retry(const QString &key)
{
    return runRetry(key);
}

ScreenAction OutboxScreen::discard(const QString &key)
{
    return runDiscard(key);
}

ScreenAction OutboxScreen::exportAll()
{
    return runExport();
}

void OutboxScreen::setBusy(bool busy)
{
    // std::exchange stores the new value before the signal goes out, so handlers read the new
    // state; setting the same value again emits nothing.
    if (std::exchange(m_busy, busy) != busy) emit busyChanged();
}

void OutboxScreen::setSending(bool sending)
{
    // The model switches first, so the rows already have their new state when sendingChanged is
    // handled.
    m_items->setSending(sending);
    if (std::exchange(m_sending, sending) != sending) emit sendingChanged();
}

// One push of every queue through the shared runner; says how it ended.
QCoro::Task<> OutboxScreen::push()
{
    const Guard guard(this);
    setBusy(true);
    SyncRunner::Request request;
    // Work-order status changes are listed here too, and go by their own step.
    request.steps = SyncRunner::Push | SyncRunner::ReplayWorkOrders;
    std::exception_ptr failure;
    bool ran = false;
    try {
        const SyncRunner::Outcome outcome = co_await SyncRunner::instance().request(request);
        ran = outcome.ran;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) co_return;
    // The messages below count the rows, so the list is read again first; busy stays set until
    // that is over.
    co_await guard->reload();
    if (!guard) co_return;
    guard->setBusy(false);
    UiServices &ui = UiServices::instance();
    if (failure) {
        ui.showMessage(u"Sending failed: %1"_s.arg(getFriendlyNetErrorMessage(failure)), Tone::Error);
    } else if (!ran) {
        ui.showMessage(u"Not signed in to a server: nothing was sent."_s, Tone::Warning);
    } else if (guard->count() == 0) {
        // count() includes refused items, so this needs an empty list. With 5 rows left, 2 of them
        // refused, the next branch says 5 still waiting and 2 refused.
        ui.showMessage(u"Everything has reached the server."_s, Tone::Success);
    } else if (guard->refusedCount() > 0) {
        ui.showMessage(u"%1 item(s) still waiting; %2 refused by the server."_s.arg(guard->count())
                           .arg(guard->refusedCount()),
                       Tone::Warning);
    } else {
        ui.showMessage(u"%1 item(s) still waiting: the server could not take them now."_s.arg(guard->count()),
                       Tone::Warning);
    }
}

QCoro::Task<> OutboxScreen::runSendNow()
{
    if (m_busy) co_return;
    co_await push();
}

QCoro::Task<> OutboxScreen::runRetry(QString key)
{
    if (m_busy) co_return;
    const std::optional<OutboxItem> item = m_items->item(key);
    if (!item) co_return;
    try {
        OutboxStore::retry({*item});
    } catch (const std::exception &error) {
        UiServices::instance().showMessage(u"Could not retry: %1"_s.arg(errorText(error)), Tone::Error);
        co_return;
    }
    // Sends every queue, not just this item; a retry() that throws has returned before this point.
    co_await push();
}

QCoro::Task<> OutboxScreen::runDiscard(QString key)
{
    if (m_busy) co_return;
    // A copy, so it stays usable when a refresh changes the list while the question is open.
    const std::optional<OutboxItem> item = m_items->item(key);
    if (!item) co_return;
    const Guard guard(this);
    const QString title = u"Discard this item?"_s;
    const QString text = u"\"%1\" (%2) will be deleted from this device and never reach the server. This "
                         "cannot be undone."_s.arg(item->description, recordsText(item->rowIds.size()));
    const QString confirmLabel = u"Discard"_s;
    const QString cancelLabel = u"Keep"_s;
    const bool yes = co_await UiServices::instance().confirm(title, text, confirmLabel, cancelLabel, true);
    if (!guard || !yes) co_return;
    try {
        OutboxStore::discard({*item});
    } catch (const std::exception &error) {
        UiServices::instance().showMessage(u"Could not discard: %1"_s.arg(errorText(error)), Tone::Error);
        co_return;
    }
    UiServices::instance().showMessage(u"Discarded: %1"_s.arg(item->description), Tone::Info);
    co_await guard->reload();
}

QCoro::Task<> OutboxScreen::runExport()
{
    if (m_busy) co_return;
    const Guard guard(this);
    const QString folder = exportFolder();
    // Stamped to the second, for example 20261215-090000, so exports made at different seconds get
    // different names.
    const QString stamp = TimeUtil::now().toString(u"yyyyMMdd-HHmmss"_s);
    const QString file = QDir(folder).filePath(u"velquin-outbox-%1.json"_s.arg(stamp));
    QString error;
    bool written = false;
    // mkpath() also succeeds when the folder already exists. When it fails, error stays empty and
    // the message below names the folder instead.
    if (QDir().mkpath(folder)) {
        setBusy(true);
        try {
            // error lives in the coroutine's frame, so the pointer stays valid while the export is
            // awaited.
            written = co_await OutboxStore::exportToAsync(file, &error);
        } catch (const std::exception &failure) {
            error = errorText(failure);
        }
        if (!guard) co_return;
        guard->setBusy(false);
    }
    if (!written) {
        UiServices::instance().showMessage(
            u"Export failed: %1"_s.arg(error.isEmpty() ? u"cannot create %1"_s.arg(folder) : error),
            Tone::Error);
        co_return;
    }
    UiServices::instance().showMessage(u"Outbox exported to %1"_s.arg(QDir::toNativeSeparators(file)),
                                       Tone::Success, 8000);
    co_return;
}
