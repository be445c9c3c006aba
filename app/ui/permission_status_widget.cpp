/*
 * Turns the camera permission into the text, icon and tone of one row. Both coroutines await the
 * platform's answer and hand it to setStatus(), whose signal makes the view read the three again.
 * The constructor starts the first read without waiting for it, so the row begins with the texts
 * for Denied.
 */
#include "ui/permission_status_widget.h"

#include "ui/ui_services.h"

#include <QPointer>

PermissionStatusController::PermissionStatusController(QObject *parent) : QObject(parent)
{
    checkPermission();
}

QString PermissionStatusController::rowText() const
{
    switch (m_status) {
    case PermissionStatus::Granted:
        return QStringLiteral("Camera: Enabled");
    case PermissionStatus::PermanentlyDenied:
        return QStringLiteral("Camera: Permanently Denied");
    default:
        return QStringLiteral("Camera: Tap to Enable");
    }
}

QString PermissionStatusController::rowIcon() const
{
    switch (m_status) {
    case PermissionStatus::Granted:
        return QStringLiteral("check_circle");
    case PermissionStatus::PermanentlyDenied:
        return QStringLiteral("error");
    default:
        return QStringLiteral("camera_alt");
    }
}

QString PermissionStatusController::rowTone() const
{
    switch (m_status) {
    case PermissionStatus::Granted:
        return QStringLiteral("success");
    case PermissionStatus::PermanentlyDenied:
        return QStringLiteral("error");
    default:
        return QStringLiteral("warning");
    }
}

void PermissionStatusController::setStatus(PermissionStatus status)
{
    if (status == m_status) return;
    m_status = status;
    emit statusChanged();
}

void PermissionStatusController::requestPermission()
{
    requestPermissionAsync();
}

void PermissionStatusController::openAppSettings()
{
    Permissions::instance().openAppSettings();
}

QCoro::Task<> PermissionStatusController::checkPermission()
{
    // The controller may be destroyed while the platform answers, so after the co_await its
    // members are reached only through this guard.
    QPointer<PermissionStatusController> self(this);
    const PermissionStatus status = co_await Permissions::instance().cameraStatus();
    if (!self) co_return;
    self->setStatus(status);
    // Set even when the status read equals the initial Denied and statusChanged() stays silent, so
    // a view can still tell a read value from the starting one.
    if (!self->m_checked) {
        self->m_checked = true;
        emit self->checkedChanged();
    }
}

QCoro::Task<> PermissionStatusController::requestPermissionAsync()
{
    QPointer<PermissionStatusController> self(this);
    const PermissionStatus answer = co_await Permissions::instance().requestCamera();
    if (!self) co_return;
    self->setStatus(answer);
    // A plain denial needs no message: the row goes on offering the tap.
    if (answer != PermissionStatus::PermanentlyDenied) co_return;
    // Stays until dismissed or its action is used.
    if (UiServices *ui = UiServices::installed())
        ui->showMessage(kPermanentlyDeniedMessage, Tone::Info, 0, QStringLiteral("Settings"),
                        [] { Permissions::instance().openAppSettings(); });
}
