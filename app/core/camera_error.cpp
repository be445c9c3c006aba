/*
 * Maps each error kind to a fixed identifier, which can differ from the enumerator's name
 * (NotSupported gives "unsupported"); GenericError and values outside the enum reach the final
 * return.
 */
#include "core/camera_error.h"

QString CameraError::identifier(Kind kind)
{
    switch (kind) {
    case Kind::PermissionDenied:
        return QStringLiteral("permissionDenied");
    case Kind::NotSupported:
        return QStringLiteral("unsupported");
    case Kind::ControllerAlreadyInitialized:
        return QStringLiteral("controllerAlreadyInitialized");
    case Kind::ControllerDisposed:
        return QStringLiteral("controllerDisposed");
    case Kind::ControllerNotInitialized:
        return QStringLiteral("controllerUninitialized");
    case Kind::GenericError:
        break;
    }
    return QStringLiteral("genericError");
}
