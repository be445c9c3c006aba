#pragma once

#include "core/camera_error.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The camera error kinds in QML: CameraError.PermissionDenied, CameraError.GenericError, …
namespace CameraErrorForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(CameraError)
QML_NAMED_ELEMENT(CameraError)
} // namespace CameraErrorForeign

// What ScannerErrorWidget shows for an error kind, and its actions. The widget creates one and
// forwards retryRequested() as its own retry().
class ScannerErrorController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CameraError::Kind errorKind READ errorKind WRITE setErrorKind NOTIFY errorKindChanged)
    Q_PROPERTY(QString kindName READ kindName NOTIFY errorKindChanged)
    Q_PROPERTY(bool permissionCase READ isPermissionCase NOTIFY errorKindChanged)
    Q_PROPERTY(QString title READ title NOTIFY errorKindChanged)
    Q_PROPERTY(QString message READ message NOTIFY errorKindChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY errorKindChanged)
    // The accent as a tone name: "warning" (orange) for the permission, "error" (red) otherwise.
    Q_PROPERTY(QString tone READ tone NOTIFY errorKindChanged)

public:
    explicit ScannerErrorController(QObject *parent = nullptr);

    CameraError::Kind errorKind() const { return m_kind; }
    void setErrorKind(CameraError::Kind kind);
    QString kindName() const { return CameraError::identifier(m_kind); }
    bool isPermissionCase() const { return m_kind == CameraError::Kind::PermissionDenied; }
    QString title() const;
    QString message() const;
    QString icon() const;
    QString tone() const { return isPermissionCase() ? QStringLiteral("warning") : QStringLiteral("error"); }

    // "Retry Camera": frees the camera from the handheld's barcode engine, then asks for a retry.
    Q_INVOKABLE void retry();
    // "Grant Camera Permission": frees the camera, asks for the permission; granted asks for a retry,
    // permanently denied opens the app's settings page, anything else changes nothing.
    Q_INVOKABLE void grantPermission();
    // "Open App Settings".
    Q_INVOKABLE void openAppSettings();

    QCoro::Task<> retryAsync();
    QCoro::Task<> grantPermissionAsync();

signals:
    void errorKindChanged();
    void retryRequested();

private:
    CameraError::Kind m_kind = CameraError::Kind::GenericError;
};
