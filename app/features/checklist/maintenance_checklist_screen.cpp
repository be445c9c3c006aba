/*
 * Holds one asset's maintenance check while the user ticks items, writes notes and takes a photo,
 * then submits it. Submission runs in a fixed order: upload the photo, fetch the user id, record
 * the check, report the result and close. An upload or recording failure stops it with the screen
 * still open and the input kept. m_busy blocks a second submission and a new photo capture while
 * one runs.
 */
#include "features/checklist/maintenance_checklist_screen.h"

#include "core/errors.h"
#include "core/settings_service.h"
#include "core/upload_service.h"
#include "providers/app_state.h"
#include "ui/photo_picker.h"
#include "ui/ui_services.h"

#include <QLoggingCategory>
#include <QVariantMap>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcChecklist, "velquin.checklist")

MaintenanceChecklistScreen::MaintenanceChecklistScreen(const AssetRow &asset, QObject *parent)
    : Screen(parent), m_asset(asset)
{
    // A missing or null name gives the title "PM Check: Asset".
    const QVariant name = asset.value(u"name"_s);
    setTitle(u"PM Check: "_s + (name.isNull() || !name.isValid() ? u"Asset"_s : name.toString()));
    for (const QString &text : PmChecks::items())
        m_items.append({text, false});
}

// The position in this list is the index setPassed expects.
QVariantList MaintenanceChecklistScreen::checklist() const
{
    QVariantList list;
    for (const PmCheckItem &item : m_items)
        list.append(QVariantMap{{u"text"_s, item.item}, {u"passed"_s, item.passed}});
    return list;
}

void MaintenanceChecklistScreen::setNotes(const QString &notes)
{
    if (notes == m_notes) return;
    m_notes = notes;
    emit notesChanged();
}

QUrl MaintenanceChecklistScreen::photoSource() const
{
    return m_photo ? QUrl::fromLocalFile(*m_photo) : QUrl();
}

void MaintenanceChecklistScreen::setPassed(int index, bool passed)
{
    // An index outside the list is ignored, and an unchanged tick sends no signal.
    if (index < 0 || index >= m_items.size() || m_items[index].passed == passed) return;
    m_items[index].passed = passed;
    emit checklistChanged();
}

void MaintenanceChecklistScreen::setBusy(bool busy)
{
    if (busy == m_busy) return;
    m_busy = busy;
    emit busyChanged();
}

QCoro::Task<> MaintenanceChecklistScreen::takePhotoTask()
{
    if (isClosed() || m_busy) co_return;
    const Guard guard(this);
    const std::optional<QString> file = co_await PhotoPicker::takePhoto();
    // A cancelled capture keeps the photo taken before.
    if (!guard || !file) co_return;
    guard->m_photo = *file;
    emit guard->photoChanged();
}

QCoro::Task<> MaintenanceChecklistScreen::submitTask()
{
    // A second tap while the first submission runs would queue the check twice.
    if (isClosed() || m_busy) co_return;
    const Guard guard(this);
    setBusy(true);

    // Stays empty when no photo was taken, and the check is then recorded without one.
    std::optional<QString> photoUrl;
    if (m_photo) {
        try {
            UploadService uploads = AppState::instance().uploadService();
            // The upload works on a copy, since m_photo belongs to a screen that may go away
            // during the wait.
            const QString file = *m_photo;
            const QString folder = u"maintenance"_s;
            // The upload comes first because the record carries the resulting address. If it
            // fails, nothing has been recorded yet.
            photoUrl = co_await uploads.uploadPhoto(file, folder);
        } catch (const std::exception &error) {
            if (!guard) co_return;
            guard->setBusy(false);
            UiServices::instance().showMessage(u"Failed to upload evidence photo: "_s + errorText(error),
                                               Tone::Error);
            co_return;
        }
        if (!guard) co_return;
    }

    std::optional<QString> userId;
    try {
        // The user id is optional here: a failure is only logged, and the check is recorded with
        // an empty id.
        userId = co_await SettingsService::getUserId();
    } catch (const std::exception &error) {
        qCDebug(lcChecklist).noquote() << "no user id for the PM check:" << errorText(error);
    }
    if (!guard) co_return;

    // Counted only for the closing message; the check is recorded whatever the result. Two
    // unticked items give "2 items need attention".
    int failed = 0;
    for (const PmCheckItem &item : std::as_const(guard->m_items))
        failed += item.passed ? 0 : 1;
    try {
        // No wait lies between the count and this call, so both see the same ticks, including
        // those changed during the upload.
        PmChecks::record(guard->m_asset, guard->m_items, guard->m_notes, photoUrl, userId.value_or(u""_s));
    } catch (const std::exception &error) {
        guard->setBusy(false);
        UiServices::instance().showMessage(u"Failed to save PM check: "_s + errorText(error), Tone::Error);
        co_return;
    }
    guard->setBusy(false);
    if (failed > 0)
        UiServices::instance().showMessage(QString::number(failed) + u" items need attention"_s,
                                           Tone::Warning, 3000);
    else
        UiServices::instance().showMessage(u"PM check passed — all items OK"_s, Tone::Success, 3000);
    guard->close();
}
