#pragma once

#include "platform/permissions.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

// Runtime permissions whose answers a test sets. Camera answers can be held back to look at a view
// before they arrive, or to close it meanwhile. Every call is recorded by name ("cameraStatus",
// "requestCamera", "openAppSettings", …).
class FakePermissions : public QObject, public Permissions {
    Q_OBJECT
public:
    FakePermissions();

    // Installs a fresh instance as the process's permissions and returns it.
    static std::shared_ptr<FakePermissions> install();

    QCoro::Task<PermissionStatus> cameraStatus() override;
    QCoro::Task<PermissionStatus> requestCamera() override;
    QCoro::Task<PermissionStatus> notificationStatus() override;
    QCoro::Task<PermissionStatus> requestNotifications() override;
    QCoro::Task<bool> openAppSettings() override;

    void setCameraStatus(PermissionStatus status) { m_cameraStatus = status; }
    // What the next camera requests answer; the status becomes the answer too.
    void setRequestAnswer(PermissionStatus answer) { m_requestAnswer = answer; }
    void setNotificationStatus(PermissionStatus status) { m_notificationStatus = status; }

    // While held, cameraStatus() and requestCamera() wait; releasing answers the waiting calls with the
    // values then set.
    void holdCameraAnswers(bool hold);
    // Runs when a camera request arrives, before it is answered.
    void onCameraRequest(std::function<void()> hook) { m_requestHook = std::move(hook); }

    QStringList calls() const { return m_calls; }
    int callCount(const QString &name) const { return m_calls.count(name); }

signals:
    void cameraAnswersReleased();

private:
    PermissionStatus m_cameraStatus = PermissionStatus::Denied;
    PermissionStatus m_requestAnswer = PermissionStatus::Granted;
    PermissionStatus m_notificationStatus = PermissionStatus::Denied;
    bool m_holdCameraAnswers = false;
    std::function<void()> m_requestHook;
    QStringList m_calls;
};
