/*
 * Turns a title, a description and an optional photo into a work order in one coroutine: upload
 * the photo, find the user id, store the row, then try to send it. Storing comes before sending,
 * so an unreachable server only delays the report. m_busy spans the submission and blocks
 * cancel(), a new capture and a second submit. After an await the coroutines test a Guard before
 * they touch the dialog, which may be gone by then.
 */
#include "features/qr_scanner/report_issue_dialog.h"

#include "core/errors.h"
#include "core/issue_reports.h"
#include "core/settings_service.h"
#include "core/upload_service.h"
#include "providers/app_state.h"
#include "ui/photo_picker.h"
#include "ui/ui_services.h"

ReportIssueDialog::ReportIssueDialog(QVariantMap asset, QObject *parent)
    : Screen(parent), m_asset(std::move(asset))
{
    setTitle(QStringLiteral("Report Issue"));
}

void ReportIssueDialog::setIssueTitle(const QString &title)
{
    // An unchanged value emits nothing, so a text field bound both ways does not echo its own
    // edit.
    if (title == m_issueTitle) return;
    m_issueTitle = title;
    emit issueTitleChanged();
}

void ReportIssueDialog::setDescription(const QString &description)
{
    if (description == m_description) return;
    m_description = description;
    emit descriptionChanged();
}

QUrl ReportIssueDialog::photoUrl() const
{
    return m_photo ? QUrl::fromLocalFile(*m_photo) : QUrl();
}

void ReportIssueDialog::cancel()
{
    if (!m_busy) close();
}

QCoro::Task<> ReportIssueDialog::takePhotoTask()
{
    if (m_busy || isClosed()) co_return;
    const Guard guard(this);
    const std::optional<QString> file = co_await PhotoPicker::takePhoto();
    if (!guard || !file) co_return;
    guard->m_photo = file;
    emit guard->photoChanged();
}

QCoro::Task<> ReportIssueDialog::submitTask()
{
    const QString title = m_issueTitle.trimmed();
    // The trimmed title decides: "  Leak " goes on as "Leak", while a title of spaces ends here.
    if (m_busy || isClosed() || title.isEmpty()) co_return;
    const Guard guard(this);
    // Set before the first await, so a second tap during the upload is turned away by the check
    // above.
    setBusy(true);

    std::optional<QString> photoUrl;
    if (m_photo) {
        try {
            UploadService uploads = AppState::instance().uploadService();
            const QString path = *m_photo;
            const QString folder = QStringLiteral("work-orders");
            photoUrl = co_await uploads.uploadPhoto(path, folder);
        } catch (const std::exception &error) {
            if (!guard) co_return;
            // No row exists yet, so clearing busy lets the user submit again with the same photo
            // and text.
            guard->setBusy(false);
            UiServices::instance().showMessage(QStringLiteral("Photo upload failed: ") + errorText(error),
                                               Tone::Error);
            co_return;
        }
        if (!guard) co_return;
    }

    const AppState &state = AppState::instance();
    // The id comes from the session, else from the stored settings; with neither, the row gets an
    // empty id.
    std::optional<QString> userId = state.authState().userId;
    if (!userId) {
        userId = co_await SettingsService::getUserId();
        if (!guard) co_return;
    }
    const QVariantMap row = IssueReports::workOrderRow(guard->m_asset, title, guard->m_description, photoUrl,
                                                       userId.value_or(QString()));
    try {
        IssueReports::store(row);
    } catch (const std::exception &error) {
        // No await lies between the last guard test and here, so the dialog can still be used
        // without another test.
        guard->setBusy(false);
        UiServices::instance().showMessage(
            QStringLiteral("Failed to save the work order: ") + errorText(error), Tone::Error);
        co_return;
    }

    // The order is stored and queued; a report the server does not take now goes with the next sync.
    bool sent = false;
    // Without both an address and a token no request is tried, and sent stays false.
    if (!state.serverUrlText().isEmpty() && !state.authState().token.value_or(QString()).isEmpty()) {
        ApiClient client = state.apiClient();
        sent = co_await IssueReports::send(client, row);
    }
    if (sent)
        UiServices::instance().showMessage(QStringLiteral("Work order created successfully"), Tone::Success,
                                           4000);
    else
        UiServices::instance().showMessage(
            QStringLiteral("Work order saved offline. It will be sent with the next sync."), Tone::Info,
            4000);
    if (!guard) co_return;
    guard->setBusy(false);
    guard->close(true);
}

void ReportIssueDialog::setBusy(bool busy)
{
    if (busy == m_busy) return;
    m_busy = busy;
    emit busyChanged();
}
