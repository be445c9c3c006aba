#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One asset of a room audit as its card shows it. The decision and the note live in the screen, which
// hands them over whenever they change.
struct AuditItem {
    QString assetId;
    QString assignmentId; // empty for an asset the campaign does not list
    QString assetName;    // empty when unknown
    QString rfidTag;      // as stored (expected items) or as read (misplaced items)
    QString originalSpaceId;
    QString originalSpaceName;
    QString variance = QStringLiteral("Pending");
    QString note;
};

// The expected or the misplaced assets of a room audit, changed in place.
class AuditItemsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the room audit")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        AssetIdRole = Qt::UserRole + 1,
        NameRole,     // the asset name, "Unknown" when absent
        RfidRole,     // "RFID: {tag}" or "No RFID"
        VarianceRole, // "Pending", "None", "Missing" or "Misplaced"
        VarianceLabelRole,
        ToneRole, // the Theme colour of the variance
        NoteRole,
        NotesShownRole, // the note field shows for a decided variance other than present
        ExpectedInRole, // "Expected in: {room}"
    };

    explicit AuditItemsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<AuditItem> &items() const { return m_items; }
    int indexOf(const QString &assetId) const;
    void reset(QList<AuditItem> items);
    void append(AuditItem item);
    void removeAt(int row);
    void setDecision(int row, const QString &variance, const QString &note);

    static QString label(const QString &variance);
    static QString tone(const QString &variance);

signals:
    void countChanged();

private:
    QList<AuditItem> m_items;
};
