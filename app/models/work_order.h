#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

// A work order as the server sends it. The attachments are kept as the JSON text of whatever the server
// sent, "{}" when it sent nothing.
class WorkOrder {
public:
    static WorkOrder fromJson(const QJsonObject &json);
    // Column name → value for the work_orders table.
    QVariantMap toRow() const;

    const QString &id() const { return m_id; }
    const QString &assetId() const { return m_assetId; }
    const QString &assetName() const { return m_assetName; }
    const std::optional<QString> &assetRfidTag() const { return m_assetRfidTag; }
    const QString &assetQrCode() const { return m_assetQrCode; }
    const QString &title() const { return m_title; }
    const QString &description() const { return m_description; }
    const QString &priority() const { return m_priority; }
    const QString &status() const { return m_status; }
    const QString &assignedTo() const { return m_assignedTo; }
    const QString &createdAt() const { return m_createdAt; }
    const QString &updatedAt() const { return m_updatedAt; }
    const QString &attachments() const { return m_attachments; }
    double partsCost() const { return m_partsCost; }
    double laborHours() const { return m_laborHours; }

private:
    WorkOrder() = default;

    QString m_id;
    QString m_assetId;
    QString m_assetName;
    std::optional<QString> m_assetRfidTag;
    QString m_assetQrCode;
    QString m_title;
    QString m_description;
    QString m_priority;
    QString m_status;
    QString m_assignedTo;
    QString m_createdAt;
    QString m_updatedAt;
    QString m_attachments;
    double m_partsCost = 0.0;
    double m_laborHours = 0.0;
};
