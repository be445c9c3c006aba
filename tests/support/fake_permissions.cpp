/*
 * Answers permission calls from fields a test sets, logging each call's name before it can wait.
 * Held camera calls share one release signal and read their answer only once it has come. A camera
 * request's answer then also becomes the stored camera status.
 */
#include "support/fake_permissions.h"

#include <QCoro/QCoroSignal>

FakePermissions::FakePermissions() = default;

std::shared_ptr<FakePermissions> FakePermissions::install()
{
    auto permissions = std::make_shared<FakePermissions>();
    Permissions::install(permissions);
    return permissions;
}

QCoro::Task<PermissionStatus> FakePermissions::cameraStatus()
{
    m_calls.append(QStringLiteral("cameraStatus"));
    if (m_holdCameraAnswers) co_await qCoro(this, &FakePermissions::cameraAnswersReleased);
    co_return m_cameraStatus;
}

QCoro::Task<PermissionStatus> FakePermissions::requestCamera()
{
    m_calls.append(QStringLiteral("requestCamera"));
    if (m_requestHook) m_requestHook();
    if (m_holdCameraAnswers) co_await qCoro(this, &FakePermissions::cameraAnswersReleased);
    m_cameraStatus = m_requestAnswer;
    co_return m_requestAnswer;
}

QCoro::Task<PermissionStatus> FakePermissions::notificationStatus()
{
    m_calls.append(QStringLiteral("notificationStatus"));
    co_return m_notificationStatus;
}

QCoro::Task<PermissionStatus> FakePermissions::requestNotifications()
{
    m_calls.append(QStringLiteral("requestNotifications"));
    co_return m_notificationStatus;
}

QCoro::Task<bool> FakePermissions::openAppSettings()
{
    m_calls.append(QStringLiteral("openAppSettings"));
    co_return true;
}

void FakePermissions::holdCameraAnswers(bool hold)
{
    // Cleared before the signal, so that a caller resumed by it can ask again without waiting for
    // another release.
    m_holdCameraAnswers = hold;
    if (!hold) emit cameraAnswersReleased();
}
