/*
 * Presents one work-order row to QML and carries out the actions offered on it. The getters derive
 * display values from m_workOrder, which is not written after construction, so the CONSTANT
 * properties stay true while the sheet is open. Changes leave through the callbacks in m_actions,
 * and a callback that is not set is skipped or replaced by a default. The flag m_done is shared by
 * the status, asset and photo actions: the first one to commit sets it, and the others then return
 * at once. The photo path is a coroutine that may outlive the sheet, so it works on copies and
 * checks a guard before touching members.
 */
#include "features/work_orders/work_order_detail_sheet.h"

#include "core/errors.h"
#include "core/time_util.h"
#include "core/upload_service.h"
#include "core/work_order_store.h"
#include "features/work_orders/work_orders_screen.h"
#include "providers/app_state.h"
#include "ui/cached_image.h"
#include "ui/photo_picker.h"
#include "ui/placeholder_screen.h"
#include "ui/ui_services.h"

#include <QJsonArray>
#include <QPointer>

WorkOrderDetailSheet::WorkOrderDetailSheet(QVariantMap workOrder, Actions actions, QObject *parent)
    : Screen(parent), m_workOrder(std::move(workOrder)), m_actions(std::move(actions))
{
    setTitle(text("title"));
}

QString WorkOrderDetailSheet::text(const char *column) const
{
    // A column that is absent gives an invalid QVariant, which also counts as null, so absent and
    // null columns both read as an empty string.
    const QVariant value = m_workOrder.value(QLatin1String(column));
    return value.isNull() ? QString() : value.toString();
}

QString WorkOrderDetailSheet::priorityText() const
{
    return text("priority") + QStringLiteral(" Priority");
}

QString WorkOrderDetailSheet::priorityColor() const
{
    return WorkOrdersScreen::priorityColor(text("priority"));
}

QString WorkOrderDetailSheet::status() const
{
    return text("status");
}

QString WorkOrderDetailSheet::statusColor() const
{
    // The opener's colour function wins when it is set; the fallback lets the sheet work with an
    // empty Actions.
    return m_actions.statusColor ? m_actions.statusColor(status()) : WorkOrdersScreen::statusColor(status());
}

QString WorkOrderDetailSheet::assetName() const
{
    return text("asset_name");
}

QString WorkOrderDetailSheet::description() const
{
    return text("description");
}

QVariantList WorkOrderDetailSheet::photos() const
{
    const QString serverUrl = AppState::instance().serverUrlText();
    // Without a "photos" array toArray() is empty and the result is an empty list. An entry that
    // is not an object still yields an item, built from empty url and name texts.
    const QJsonObject attachments =
        WorkOrderStore::attachments(m_workOrder.value(QStringLiteral("attachments")));
    QVariantList list;
    for (const QJsonValue &photo : attachments.value(QStringLiteral("photos")).toArray()) {
        const QJsonObject object = photo.toObject();
        const QString url =
            WorkOrderStore::photoUrl(object.value(QStringLiteral("url")).toString(), serverUrl);
        list.append(QVariantMap{{QStringLiteral("url"), url},
                                {QStringLiteral("name"), object.value(QStringLiteral("name")).toString()},
                                {QStringLiteral("source"), CachedImages::source(kPhotoCache, url, url)}});
    }
    return list;
}

QVariantList WorkOrderDetailSheet::statusChoices() const
{
    QVariantList list;
    const QString current = status();
    for (const QString &choice : WorkOrderStore::statuses()) {
        // The same choice of colour source as statusColor(), so a chip and the badge agree on a
        // given status.
        const QString colour =
            m_actions.statusColor ? m_actions.statusColor(choice) : WorkOrdersScreen::statusColor(choice);
        list.append(QVariantMap{{QStringLiteral("status"), choice},
                                {QStringLiteral("color"), colour},
                                {QStringLiteral("current"), choice == current}});
    }
    return list;
}

void WorkOrderDetailSheet::chooseStatus(const QString &status)
{
    if (m_done || isClosed() || status == this->status()) return;
    // Set before the callback runs, so a second tap arriving during it or while the sheet closes
    // is dropped.
    m_done = true;
    if (m_actions.updateStatus) m_actions.updateStatus(text("id"), status);
    close();
}

void WorkOrderDetailSheet::viewAsset()
{
    if (m_done || isClosed()) return;
    m_done = true;
    // Copied out first because the call comes after close(), when the sheet's own members should
    // no longer be relied on.
    const std::function<void()> viewAsset = m_actions.viewAsset;
    close();
    if (viewAsset) viewAsset();
}

QCoro::Task<> WorkOrderDetailSheet::pickAndUploadPhoto()
{
    if (m_done || isClosed()) co_return;
    const Guard guard(this);
    // What the steps after the first wait need, kept here: the sheet may close meanwhile.
    const QString id = text("id");
    const QVariant attachmentsText = m_workOrder.value(QStringLiteral("attachments"));
    const std::function<void()> reload = m_actions.reload;
    // Declared outside the try block so that the catch can reach it; the QPointer turns null if
    // the dialog is destroyed during a wait.
    QPointer<ProgressScreen> spinner;
    try {
        const std::optional<QString> file = co_await PhotoPicker::takePhoto();
        // A cancelled picker leaves before m_done is set, so the sheet stays open and usable.
        if (!guard || !file) co_return;
        guard->m_done = true;
        spinner = new ProgressScreen(QStringLiteral("Uploading photo…"));
        UiServices::instance().showDialog(spinner);

        const QString path = *file;
        const QString folder = QStringLiteral("work-orders");
        UploadService uploads = AppState::instance().uploadService();
        const QString url = co_await uploads.uploadPhoto(path, folder);
        if (guard && spinner && !spinner->isClosed()) UiServices::instance().pop(spinner);

        // The millisecond clock keeps names apart: at 1700000000000 the photo is called
        // Photo_1700000000000.webp.
        const QString name = QStringLiteral("Photo_%1.webp").arg(TimeUtil::now().toMSecsSinceEpoch());
        const QJsonObject attachments =
            WorkOrderStore::withPhoto(WorkOrderStore::attachments(attachmentsText), url, name);
        const AppState &state = AppState::instance();
        // Without a server address or a login token the patch is skipped and the attachments are
        // saved locally only.
        if (!state.serverUrlText().isEmpty() && !state.authState().token.value_or(QString()).isEmpty()) {
            ApiClient client = state.apiClient();
            const QString patchPath =
                QStringLiteral("/api/work-orders/") + id + QStringLiteral("/attachments");
            const std::optional<QJsonValue> body =
                QJsonValue(QJsonObject{{QStringLiteral("attachments"), attachments}});
            co_await client.patch(patchPath, body);
        }
        // Reached only if nothing above threw, so a failed upload or patch leaves the local record
        // as it was. The save precedes reload(), which reads the store again.
        WorkOrderStore::saveAttachments(id, attachments);
        if (reload) reload();
        if (guard) guard->close();
    } catch (const std::exception &error) {
        const QString message = QStringLiteral("Error: ") + errorText(error);
        if (spinner && !spinner->isClosed())
            UiServices::instance().pop(spinner);
        else if (guard)
            guard->close();
        // Releases the actions again, so that a sheet still open after the error accepts another
        // attempt.
        if (guard.get()) guard->m_done = false;
        UiServices::instance().showMessage(message, Tone::Error, 4000);
    }
}
