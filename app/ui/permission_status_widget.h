#pragma once

#include "platform/permissions.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The camera permission row of PermissionStatusWidget. Reads the status once when created (denied
// until that read completes) and asks for the permission when the row is tapped.
class PermissionStatusController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString rowText READ rowText NOTIFY statusChanged)
    Q_PROPERTY(QString rowIcon READ rowIcon NOTIFY statusChanged)
    // "success" (green), "error" (red) or "warning" (orange).
    Q_PROPERTY(QString rowTone READ rowTone NOTIFY statusChanged)
    Q_PROPERTY(bool tappable READ isTappable NOTIFY statusChanged)
    Q_PROPERTY(bool checked READ isChecked NOTIFY checkedChanged)

public:
    explicit PermissionStatusController(QObject *parent = nullptr);

    PermissionStatus status() const { return m_status; }
    QString rowText() const;
    QString rowIcon() const;
    QString rowTone() const;
    bool isTappable() const { return m_status != PermissionStatus::Granted; }
    // The first read has completed.
    bool isChecked() const { return m_checked; }

    Q_INVOKABLE void requestPermission();
    Q_INVOKABLE void openAppSettings();

    QCoro::Task<> checkPermission();
    QCoro::Task<> requestPermissionAsync();

    static inline const QString kPermanentlyDeniedMessage =
        QStringLiteral("Camera permission permanently denied. Open settings to enable.");

signals:
    void statusChanged();
    void checkedChanged();

private:
    void setStatus(PermissionStatus status);

    PermissionStatus m_status = PermissionStatus::Denied;
    bool m_checked = false;
};
