#pragma once

#include <QAbstractListModel>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The pending/done list the tag screens show, fed with TagAssetRows entries. A new set of entries changes
// only what changed (rows removed, inserted, updated), so the list keeps its place while the user writes
// tag after tag from the middle of a long register.
class TagAssetListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its screen")
public:
    enum Role { KindRole = Qt::UserRole + 1, AssetIdRole, TitleRole, CodeRole, DoneRole, ToneRole };

    explicit TagAssetListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setEntries(const QVariantList &entries);
    QVariantList entries() const { return m_entries; }

private:
    static QString keyOf(const QVariant &entry);

    QVariantList m_entries;
};
