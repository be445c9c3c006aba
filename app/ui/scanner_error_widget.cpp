/*
 * Turns a camera error kind into the texts and icon to show, and runs the recovery actions. Both
 * coroutines switch the barcode scanner off before anything else and ask for a retry by signal.
 * The invokable wrappers start them without awaiting, so the controller may be gone when they
 * resume.
 */
#include "ui/scanner_error_widget.h"

#include "core/rfid_service.h"
#include "platform/permissions.h"

#include <QPointer>

ScannerErrorController::ScannerErrorController(QObject *parent) : QObject(parent) {}

void ScannerErrorController::setErrorKind(CameraError::Kind kind)
{
    // Setting the same kind again stays silent. The derived properties share this one signal, so a
    // single emission refreshes title, message, icon and tone together.
    if (kind == m_kind) return;
    m_kind = kind;
    emit errorKindChanged();
}

QString ScannerErrorController::title() const
{
    switch (m_kind) {
    case CameraError::Kind::PermissionDenied:
        return QStringLiteral("Camera Permission Required");
    case CameraError::Kind::NotSupported:
        return QStringLiteral("Camera Not Supported");
    default:
        return QStringLiteral("Camera Error");
    }
}

QString ScannerErrorController::message() const
{
    switch (m_kind) {
    case CameraError::Kind::PermissionDenied:
        return QStringLiteral("Camera access is required to scan QR codes and barcodes. Please grant camera "
                              "permission.");
    case CameraError::Kind::NotSupported:
        return QStringLiteral("This device does not support camera-based scanning.");
    default:
        return QStringLiteral("Unable to access the camera (") + kindName() +
               QStringLiteral("). Please verify that no other app or hardware scanner is holding the camera "
                              "sensor.");
    }
}

QString ScannerErrorController::icon() const
{
    switch (m_kind) {
    case CameraError::Kind::PermissionDenied:
        return QStringLiteral("no_photography");
    case CameraError::Kind::NotSupported:
        return QStringLiteral("videocam_off");
    default:
        return QStringLiteral("error");
    }
}

void ScannerErrorController::retry()
{
    retryAsync();
}

void ScannerErrorController::grantPermission()
{
    grantPermissionAsync();
}

void ScannerErrorController::openAppSettings()
{
    Permissions::instance().openAppSettings();
}

QCoro::Task<> ScannerErrorController::retryAsync()
{
    // Turns null if the controller is deleted during the suspension, so the signal is not emitted
    // on a dead object.
    QPointer<ScannerErrorController> self(this);
    co_await RFIDService::disableBarcodeScanner();
    if (self) emit self->retryRequested();
}

QCoro::Task<> ScannerErrorController::grantPermissionAsync()
{
    QPointer<ScannerErrorController> self(this);
    co_await RFIDService::disableBarcodeScanner();
    const PermissionStatus answer = co_await Permissions::instance().requestCamera();
    // Opening the settings needs just the Permissions instance and happens even when the
    // controller is gone; the retry needs the controller as well. Other answers end here without a
    // signal.
    if (answer == PermissionStatus::PermanentlyDenied)
        co_await Permissions::instance().openAppSettings();
    else if (answer == PermissionStatus::Granted && self)
        emit self->retryRequested();
}
