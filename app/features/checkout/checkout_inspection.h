#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One expected asset of an inspection, as the server listed it.
struct CheckoutItem {
    QString assetId;
    QString name;               // "Unknown" when the server gave none
    std::optional<QString> tag; // the asset's RFID tag as listed
};

// What the user has found so far in one checkout inspection. Statuses and notes are kept per asset id:
// two items of the same asset share them and are reported once.
class CheckoutInspection {
public:
    static inline const QString kPending = QStringLiteral("Pending");
    static inline const QString kPresent = QStringLiteral("Present");
    static inline const QString kMissing = QStringLiteral("Missing");
    static inline const QString kDamaged = QStringLiteral("Damaged");
    static inline const QString kUndetectedNote = QStringLiteral("Undetected during room RFID sweep.");

    // Items without an asset id cannot be reported and are left out.
    static CheckoutInspection fromJson(const QJsonObject &inspection);

    QString id() const { return m_id; }
    QString spaceName() const { return m_spaceName; }
    QString initialNotes() const { return m_initialNotes; }
    const QList<CheckoutItem> &items() const { return m_items; }
    QStringList assetIds() const { return m_order; }
    QString status(const QString &assetId) const { return m_statuses.value(assetId); }
    QString notes(const QString &assetId) const { return m_notes.value(assetId); }

    // A read tag: the pending assets carrying it become present. Returns the asset ids that changed.
    QStringList markRead(const QString &tag);
    // The end of a sweep: what is still pending was not read and becomes missing with a note.
    QStringList markUnreadMissing();
    // By hand; false when the asset is not in the inspection, the status unknown or nothing changed.
    bool setStatus(const QString &assetId, const QString &status);
    bool setNotes(const QString &assetId, const QString &notes);

    // The report for the server: pending assets are reported present.
    QJsonObject report(const QString &generalNotes) const;

private:
    QString m_id;
    QString m_spaceName;
    QString m_initialNotes;
    QList<CheckoutItem> m_items;
    QStringList m_order; // asset ids in item order, each once
    QHash<QString, QString> m_statuses;
    QHash<QString, QString> m_notes;
    QHash<QString, QStringList> m_assetsByTag; // tag key -> asset ids
};
