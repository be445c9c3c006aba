#pragma once

#include <QCoro/QCoroTask>
#include <memory>

enum class PermissionStatus { Denied, Granted, PermanentlyDenied, Restricted, Limited };

// Runtime permissions of the OS (camera, notifications) and the app's settings page.
class Permissions {
public:
    virtual ~Permissions() = default;

    virtual QCoro::Task<PermissionStatus> cameraStatus() = 0;
    virtual QCoro::Task<PermissionStatus> requestCamera() = 0;
    virtual QCoro::Task<PermissionStatus> notificationStatus() = 0;
    virtual QCoro::Task<PermissionStatus> requestNotifications() = 0;
    virtual QCoro::Task<bool> openAppSettings() = 0;

    static void install(std::shared_ptr<Permissions> permissions);
    static Permissions &instance();   // desktop rules when none is installed
};

// A desktop has no runtime permissions: the camera and notifications count as granted, and there is
// no per-app settings page to open.
class DesktopPermissions : public Permissions {
public:
    QCoro::Task<PermissionStatus> cameraStatus() override { co_return PermissionStatus::Granted; }
    QCoro::Task<PermissionStatus> requestCamera() override { co_return PermissionStatus::Granted; }
    QCoro::Task<PermissionStatus> notificationStatus() override { co_return PermissionStatus::Granted; }
    QCoro::Task<PermissionStatus> requestNotifications() override { co_return PermissionStatus::Granted; }
    QCoro::Task<bool> openAppSettings() override { co_return false; }
};
