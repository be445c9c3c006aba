#pragma once

#include "core/epc_codec.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The sheet a scanned asset QR code opens: the asset in brief, and its details, a status change or an
// issue report. The sheet closes with the choice; what follows it (the status picker, the issue
// dialog, the asset page) runs after it has gone, through followUp().
class AssetActionSheet : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString status READ status CONSTANT)
    Q_PROPERTY(QString qrCode READ qrCode CONSTANT)
    Q_PROPERTY(QString location READ location CONSTANT)
    Q_PROPERTY(QString rfidTag READ rfidTag CONSTANT)

public:
    enum class Choice { Details = 1, Status, ReportIssue };
    Q_ENUM(Choice)

    AssetActionSheet(QVariantMap asset, std::optional<DecodedEpc> epc, QObject *parent = nullptr);

    QVariantMap asset() const { return m_asset; }
    QString name() const;     // "Unknown" when none
    QString status() const;   // "-" when none
    QString qrCode() const;   // "" when none
    QString location() const; // the decoded EPC's hyphenated form; empty without one
    QString rfidTag() const;  // empty when none

    Q_INVOKABLE void openDetails() { close(int(Choice::Details)); }
    Q_INVOKABLE void updateStatus() { close(int(Choice::Status)); }
    Q_INVOKABLE void reportIssue() { close(int(Choice::ReportIssue)); }

    // What the sheet's result leads to for the asset; resolves when that is over.
    static QCoro::Task<> followUp(QVariant choice, QVariantMap asset);
    // The status picker for the asset, then the change; nothing when the picker is dismissed.
    static QCoro::Task<> onStatusUpdate(QVariantMap asset);
    // Writes the status and queues it for the next synchronisation, then confirms it on the screen.
    static QCoro::Task<> applyStatusUpdate(QVariantMap asset, QString status);
    static QCoro::Task<> showReportIssueForm(QVariantMap asset);

private:
    QVariantMap m_asset;
    std::optional<DecodedEpc> m_epc;
};
