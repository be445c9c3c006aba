#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The rows of the latest finished search, in the order the search gave them. A new result replaces
// only the rows that differ from the ones shown: rows kept at the top stay where they are.
class AssetSearchModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the asset search screen")
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        PlaceRole,  // property_code + " — " + space_name
        StatusRole, // "" when none
        AssetIdRole,
    };

    explicit AssetSearchModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<QVariantMap> &rows() const { return m_rows; }
    void setRows(const QList<QVariantMap> &rows);

private:
    QList<QVariantMap> m_rows;
};
