#pragma once

#include "ui/screen.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// What a scanned code turned out to be, and who is looking at it: all the action sheet's rules need.
struct CustodyFacts {
    QString code;
    std::optional<QVariantMap> asset;
    std::optional<QString> status; // the custody record's status; none without a record
    QString custodianUserId;       // the record's custodian_user_id
    QString userId;                // the signed-in user
    bool manager = false;

    bool pendingForMe() const;
    bool activeForMe() const;
    bool activeForAnother() const;
};

// The sheet a scan opens: the asset (or that it could not be loaded), its custody status and the custody
// actions the rules allow. Accept, reject and return run with the sheet left open; transfer and dispose
// ask for their details in a dialog, which the scan tab opens after closing the sheet.
class CustodyActionSheet : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QString code READ code CONSTANT)
    Q_PROPERTY(bool hasAsset READ hasAsset CONSTANT)
    Q_PROPERTY(QString assetName READ assetName CONSTANT)
    Q_PROPERTY(QString assetCaption READ assetCaption CONSTANT)
    Q_PROPERTY(QString statusLabel READ statusLabel CONSTANT)
    Q_PROPERTY(StatusKind statusKind READ statusKind CONSTANT)
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
    Q_PROPERTY(bool locked READ locked CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    // The status chip's colour: green, blue, light grey (no custody too), grey.
    enum class StatusKind { Active, Pending, Unassigned, Other };
    Q_ENUM(StatusKind)
    // What a row does: run the action at once, or open the dialog that asks for its details.
    enum class RowKind { Accept, Reject, Return, TransferDialog, DisposeDialog };
    Q_ENUM(RowKind)

    explicit CustodyActionSheet(CustodyFacts facts, QObject *parent = nullptr);

    static QString statusLabelFor(const std::optional<QString> &status);
    static StatusKind statusKindFor(const std::optional<QString> &status);

    QString code() const { return m_facts.code; }
    bool hasAsset() const { return m_facts.asset.has_value(); }
    QString assetName() const;
    QString assetCaption() const;
    QString statusLabel() const { return statusLabelFor(m_facts.status); }
    StatusKind statusKind() const { return statusKindFor(m_facts.status); }
    // {title, subtitle, kind, destructive}, top to bottom.
    QVariantList rows() const { return m_rows; }
    QStringList rowTitles() const;
    // Held by someone else and not ours to manage: a lock and a word on whom to ask instead of actions.
    bool locked() const { return m_locked; }
    bool busy() const { return m_busy; }
    void setBusy(bool busy);

    // A tapped row; the scan tab does what it says.
    Q_INVOKABLE void choose(int row);

signals:
    void rowChosen(CustodyActionSheet::RowKind kind);
    void busyChanged();

private:
    void addRow(const QString &title, const QString &subtitle, RowKind kind);

    CustodyFacts m_facts;
    QVariantList m_rows;
    bool m_locked = false;
    bool m_busy = false;
};
