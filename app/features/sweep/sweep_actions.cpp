/*
 * Carries out the sweep screen's larger actions: opening details, submitting the results and
 * leaving the space. Submitting stops a running sweep, asks the user with the counts, writes a
 * snapshot of the session locally and then starts a push without waiting for it. Discarding asks
 * in the same way but writes nothing. A dialog or pushed screen can outlast this one, so what
 * follows a wait checks a Guard before it touches the screen.
 */
#include "core/asset_register.h"
#include "core/rfid_service.h"
#include "core/settings_service.h"
#include "core/sync_runner.h"
#include "core/time_util.h"
#include "features/sweep/sweep_log.h"
#include "features/sweep/sweep_screen.h"
#include "features/sweep/sweep_submission.h"
#include "features/sweep/unexpected_tag_screen.h"
#include "providers/app_state.h"
#include "ui/row_routes.h"
#include "ui/ui_services.h"

QCoro::Task<> SweepScreen::showAssetDetailTask(QVariantMap asset)
{
    if (isClosed()) co_return;
    Screen *detail = RowRoutes::create(RowRoutes::assetDetail, asset);
    // A row for which no detail screen can be created ends the action before anything has changed.
    if (!detail) co_return;
    const Guard guard(this);
    co_await UiServices::instance().push(detail);
    if (!guard) co_return;
    // Sets the reader back to trigger scanning with the barcode scanner off, whatever state the
    // detail screen left it in.
    RFIDService::enableTriggerScan();
    RFIDService::disableBarcodeScanner();
    // The asset may have been changed on the detail screen, so the space's rows are read again.
    guard->reloadSpaceAssets();
}

// Gathers its facts by value before the dialog opens and uses nothing of the screen afterwards, so
// it needs no guard.
QCoro::Task<> SweepScreen::showUnexpectedDetailTask(QString tag)
{
    if (isClosed()) co_return;
    UnexpectedTagFacts facts;
    facts.tag = tag;
    facts.locationTitle = m_locationTitle;
    // What could be gathered is shown even when a read fails.
    try {
        facts.assetByTag = AssetRegister::findByTag(tag);
    } catch (const std::exception &error) {
        qCDebug(lcSweep) << "Looking up the unexpected tag failed:" << error.what();
    }
    // Together the three groups make up the space's assets: 4 found, 3 expected and 2 missing give
    // a count of 9. As found rows come first, the sample is one of them when there are any.
    const QList<AssetRow> spaceRows =
        m_session.found.values() + m_session.expected.values() + m_session.missing.values();
    facts.expectedCount = int(spaceRows.size());
    if (!spaceRows.isEmpty()) facts.sample = spaceRows.constFirst();

    Screen *dialog = new UnexpectedTagScreen(facts);
    co_await UiServices::instance().showDialog(dialog);
}

QCoro::Task<> SweepScreen::submitSweepTask()
{
    if (isClosed() || m_submitting || !m_sweepView) co_return;
    const Guard guard(this);
    // Also serves as the lock against a second submission, so it is set before the first wait. The
    // returns below that leave the screen open must clear it again, or submitting would stay
    // blocked.
    setSubmitting(true);
    // Whatever the reader has not seen by now is missing, as after "Stop RFID".
    if (m_session.running) {
        co_await stopSweepTask();
        if (!guard) co_return;
    }
    // Asked after the sweep has stopped, because stopping can still turn expected assets into
    // missing ones.
    if (!guard->canSubmit()) {
        guard->setSubmitting(false);
        co_return;
    }
    // Used for the numbers in the question alone. Reads may still arrive while the dialog is open,
    // so a second snapshot is taken once the user has agreed.
    const SweepSubmission planned = SweepSubmission::snapshot(guard->m_session, guard->m_spaceId);
    const QString title = QStringLiteral("Submit Sweep Results");
    const QString text =
        QStringLiteral("This will submit findings for this space:\n\n• RFID Found: %1\n• Manually "
                       "Verified: %2\n• Missing: %3\n\nAre you sure you want to proceed?")
            .arg(planned.foundCount())
            .arg(planned.manualCount())
            .arg(planned.missingCount());
    const QString submitLabel = QStringLiteral("Submit");
    const QString cancelLabel = QStringLiteral("Cancel");
    const bool confirmed =
        co_await UiServices::instance().confirm(title, text, submitLabel, cancelLabel, false);
    if (!guard) co_return;
    if (!confirmed) {
        guard->setSubmitting(false);
        co_return;
    }

    // The findings as they stand now; reads arriving from here on do not change what is written.
    const SweepSubmission submission = SweepSubmission::snapshot(guard->m_session, guard->m_spaceId);
    const std::optional<QString> userId = co_await SettingsService::getUserId();
    if (!guard) co_return;
    // Taken once, so that the whole submission carries a single time.
    const QString submitTime = TimeUtil::nowIso();
    try {
        // Without a known user the records are written with an empty user id.
        submission.write(userId.value_or(QString()), submitTime);
    } catch (const std::exception &error) {
        // Nothing was kept; the findings stay on screen for another try.
        qCWarning(lcSweep) << "Writing the sweep failed:" << error.what();
        guard->setSubmitting(false);
        UiServices::instance().showMessage(QStringLiteral("The sweep could not be saved: ") +
                                               QString::fromUtf8(error.what()),
                                           Tone::Error, 6000);
        co_return;
    }

    // The records are safe in the queue: the screen is free for the next room while they go up.
    UiServices::instance().showMessage(QStringLiteral("Sweep submitted successfully and queued for sync."),
                                       Tone::Success, 4000);
    // The view is cleared while the submitting flag is still up, so the same findings cannot be
    // submitted a second time in between.
    guard->resetView(true);
    guard->setSubmitting(false);
    // Not awaited, so a slow connection does not hold up the next sweep.
    SyncRunner::instance().pushQuietly("the sweep");
}

QCoro::Task<> SweepScreen::changeSpaceTask()
{
    if (isClosed() || m_submitting) co_return;
    // With nothing to submit there is nothing to lose, so the space is left without a question.
    if (!canSubmit()) {
        reset();
        co_return;
    }
    const Guard guard(this);
    // Taken to count what would be dropped; this snapshot is never written.
    const SweepSubmission lost = SweepSubmission::snapshot(m_session, m_spaceId);
    QString text = QStringLiteral("%1 found, %2 verified by hand and %3 missing will not be submitted.")
                       .arg(lost.foundCount())
                       .arg(lost.manualCount())
                       .arg(lost.missingCount());
    // Reassignments were stored when handleScannedCode() made them, so discarding does not undo
    // them and the user is told. One gives "The asset … is already recorded", three give "The 3
    // assets … are already recorded".
    if (m_reassignedCount > 0)
        text += QStringLiteral("\n\n%1 reassigned to this space during the sweep %2 already recorded and "
                               "stays.")
                    .arg(m_reassignedCount == 1 ? QStringLiteral("The asset")
                                                : QStringLiteral("The %1 assets").arg(m_reassignedCount))
                    .arg(m_reassignedCount == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    const QString title = QStringLiteral("Discard this sweep?");
    const QString discardLabel = QStringLiteral("Discard");
    const QString keepLabel = QStringLiteral("Keep Sweeping");
    const bool discard = co_await UiServices::instance().confirm(title, text, discardLabel, keepLabel, true);
    // Choosing to keep sweeping leaves the session untouched.
    if (!guard || !discard) co_return;
    guard->reset();
}
