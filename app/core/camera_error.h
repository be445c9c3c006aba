#pragma once

#include <QObject>
#include <QString>

// The error kinds the camera scanner reports.
namespace CameraError {
Q_NAMESPACE

enum class Kind {
    PermissionDenied,
    NotSupported,
    ControllerAlreadyInitialized,
    ControllerDisposed,
    ControllerNotInitialized,
    GenericError,
};
Q_ENUM_NS(Kind)

// The kind's identifier as the camera scanner names it ("permissionDenied", "genericError", …).
QString identifier(Kind kind);

} // namespace CameraError

using CameraErrorKind = CameraError::Kind;
