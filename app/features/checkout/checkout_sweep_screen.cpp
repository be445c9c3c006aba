/*
 * Runs one inspection from the reader's connection to the submitted report. Tag reads and manual
 * edits change m_inspection first, then the ids concerned go to m_items, which reads the new
 * values back from it. The connection, the sweep and the error text go through setReaderState(),
 * so one signal covers all three. Each reader or server call is a coroutine that tests its Guard
 * after waiting, before it touches the page again.
 */
#include "features/checkout/checkout_sweep_screen.h"

#include "core/errors.h"
#include "core/rfid_service.h"
#include "core/sync_runner.h"
#include "ui/ui_services.h"

#include <QCoro/QCoroTimer>
#include <QLoggingCategory>
#include <QTimer>
#include <memory>

Q_LOGGING_CATEGORY(lcCheckout, "velquin.checkout")

namespace {

// Shared by all sweep pages and read when a stop begins, so a new limit does not affect a stop
// already waiting.
std::chrono::milliseconds g_stopWait{3000};

// Where a reader call raced against a timer leaves its end; the timer wakes the waiting side when the
// limit passes or, restarted at zero, once the call has ended.
struct StopRace {
    QTimer wake;
    // Cleared once the waiting side has moved on, so that a late reply leaves the timer alone.
    bool waiting = true;
};

// Holds its own share of the race, because the call may end long after stopSweepTask() has given
// up on it. The call's result is dropped: a failed "stopScan" ends the wait just as a successful
// one does.
QCoro::Task<> settle(std::shared_ptr<StopRace> race, QCoro::Task<std::optional<QString>> call)
{
    co_await std::move(call);
    if (race->waiting) race->wake.start(0);
}

} // namespace

void CheckoutSweepScreen::setStopWait(std::chrono::milliseconds limit)
{
    g_stopWait = limit;
}

// The initializers depend on the order of the members in the class: m_inspection has to be built
// before m_generalNotes takes its initial notes from it.
CheckoutSweepScreen::CheckoutSweepScreen(const QJsonObject &inspection, QObject *parent)
    : Screen(parent), m_inspection(CheckoutInspection::fromJson(inspection)),
      m_items(new CheckoutItemsModel(&m_inspection, this)), m_generalNotes(m_inspection.initialNotes())
{
    setTitle(m_inspection.spaceName() + QStringLiteral(" Sweep"));
    RFIDService::enableTriggerScan();
    RFIDService::disableBarcodeScanner();

    m_reader.listen(
        this, [this](const QString &tag) { onTagDetected(tag); },
        [this](bool pressed) { onScanStateChanged(pressed); });
    connectReader();
}

// Has to happen in this destructor: a virtual call made here still reaches this class's closed(),
// whereas in the base destructor it no longer would, and m_reader would be gone.
CheckoutSweepScreen::~CheckoutSweepScreen()
{
    // Deleted without leaving the navigation (a test, the app's end): let go of the reader all the same.
    notifyClosed();
}

void CheckoutSweepScreen::closed()
{
    m_reader.release();
    RFIDService::disableTriggerScan();
    const QString stop = QStringLiteral("stopScan");
    // Started without waiting for the answer, since the page is going away and has nowhere to show
    // a failure.
    ReaderSession::call(stop, lcCheckout);
}

void CheckoutSweepScreen::setReaderState(bool connected, bool sweeping, std::optional<QString> error)
{
    // Without a real change no signal is sent, so repeated calls cost the bindings nothing.
    if (connected == m_connected && sweeping == m_sweeping && error == m_errorMessage) return;
    m_connected = connected;
    m_sweeping = sweeping;
    m_errorMessage = std::move(error);
    emit readerChanged();
}

void CheckoutSweepScreen::setSubmitting(bool submitting)
{
    if (submitting == m_submitting) return;
    m_submitting = submitting;
    emit submittingChanged();
}

void CheckoutSweepScreen::setGeneralNotes(const QString &notes)
{
    if (notes == m_generalNotes) return;
    m_generalNotes = notes;
    emit generalNotesChanged();
}

void CheckoutSweepScreen::setItemStatus(const QString &assetId, const QString &status)
{
    if (isClosed() || !m_inspection.setStatus(assetId, status)) return;
    m_items->assetsChanged({assetId});
}

void CheckoutSweepScreen::setItemNotes(const QString &assetId, const QString &notes)
{
    if (isClosed() || !m_inspection.setNotes(assetId, notes)) return;
    m_items->assetsChanged({assetId});
}

void CheckoutSweepScreen::onTagDetected(const QString &tag)
{
    // m_sweeping stays true while a stop waits for the reader, so tags arriving in that time still
    // count as present before the unread items are marked missing.
    if (isClosed() || !m_sweeping) return;
    m_items->assetsChanged(m_inspection.markRead(tag));
}

void CheckoutSweepScreen::onScanStateChanged(bool pressed)
{
    // A press during a sweep or a release outside one matches neither branch, so repeated trigger
    // events do no harm.
    if (!m_connected) return;
    if (pressed && !m_sweeping)
        startSweep();
    else if (!pressed && m_sweeping)
        stopSweep();
}

QCoro::Task<> CheckoutSweepScreen::connectReaderTask()
{
    if (isClosed()) co_return;
    // Clears the error of an earlier attempt and leaves the other two values as they are.
    setReaderState(m_connected, m_sweeping, std::nullopt);
    const Guard guard(this);
    const QString method = QStringLiteral("connect");
    const std::optional<QString> failure = co_await ReaderSession::call(method, lcCheckout);
    if (!guard) co_return;
    // A failed attempt reports its error but does not take back a connection noted earlier.
    if (failure)
        guard->setReaderState(guard->m_connected, guard->m_sweeping, failure);
    else
        guard->setReaderState(true, guard->m_sweeping, guard->m_errorMessage);
}

QCoro::Task<> CheckoutSweepScreen::startSweepTask()
{
    if (isClosed() || m_sweeping) co_return;
    if (!m_connected) {
        setReaderState(false, false, QStringLiteral("Connect the RFID reader first"));
        co_return;
    }
    // Marked as running before the reader answers: tags that come in ahead of the reply are
    // counted, and a second start is turned away.
    setReaderState(true, true, m_errorMessage);
    const Guard guard(this);
    const QString method = QStringLiteral("startScan");
    const std::optional<QString> failure = co_await ReaderSession::call(method, lcCheckout);
    // The sweep stays marked running, so "Stop Sweep" remains there to end it.
    if (guard && failure) guard->setReaderState(guard->m_connected, guard->m_sweeping, failure);
}

QCoro::Task<> CheckoutSweepScreen::stopSweepTask()
{
    if (isClosed() || !m_sweeping) co_return;
    const Guard guard(this);
    // A reader that never answers must not keep the sweep from ending.
    auto race = std::make_shared<StopRace>();
    race->wake.setSingleShot(true);
    // The limit has to be running before settle() begins, because the call may end at once and
    // restart the timer at zero; starting it afterwards would bring back the full wait. With 3000
    // ms, a reply after 200 ms wakes this coroutine right then, and silence wakes it at 3000 ms.
    race->wake.start(g_stopWait);
    const QString method = QStringLiteral("stopScan");
    settle(race, ReaderSession::call(method, lcCheckout));
    co_await race->wake;
    race->waiting = false;
    // The button and the trigger may both have stopped it.
    if (!guard || !guard->m_sweeping) co_return;
    guard->setReaderState(guard->m_connected, false, guard->m_errorMessage);
    guard->m_items->assetsChanged(guard->m_inspection.markUnreadMissing());
}

QCoro::Task<> CheckoutSweepScreen::submitReportTask()
{
    // One report per tap, however often the button is hit while it is on its way.
    if (isClosed() || m_submitting) co_return;
    setSubmitting(true);
    // Taken before the first wait, so edits made while the report is on its way are not part of
    // it.
    const QJsonObject report = m_inspection.report(m_generalNotes);
    const Guard guard(this);
    std::optional<QString> failure;
    try {
        const std::optional<ApiClient> stored = co_await SyncRunner::storedClient();
        if (!stored) throw VelquinError(QStringLiteral("Credentials missing"));
        ApiClient client = *stored;
        const QString path = QStringLiteral("/api/checkout/submit");
        const QJsonValue body = report;
        co_await client.post(path, body);
    } catch (const FormatException &error) {
        // The reply is not read: a report the server accepted with an answer that is not JSON is sealed.
        if (!error.message().startsWith(QStringLiteral("The response is not JSON")))
            failure = errorText(error);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!guard) co_return;
    if (failure) {
        // The reader's two flags are passed through unchanged; the call serves to put the text
        // into the page's error field.
        guard->setReaderState(guard->m_connected, guard->m_sweeping,
                              QStringLiteral("Failed to submit: ") + *failure);
        guard->setSubmitting(false);
        UiServices::instance().showMessage(QStringLiteral("Failed to submit: ") + *failure, Tone::Error,
                                           4000);
        co_return;
    }
    UiServices::instance().showMessage(QStringLiteral("Inspection report submitted and sealed successfully!"),
                                       Tone::Success, 4000);
    // m_submitting is still set here, so no further tap can send the report again while the page
    // closes.
    guard->close(true);
}
