#pragma once

#include "ui/screen.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// The picker's list: the loaded assets that match the search, in name order. A new search removes and
// inserts the rows that change rather than rebuilding the list.
class AssetPickerModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the asset picker")
public:
    enum Role { NameRole = Qt::UserRole + 1, SubtitleRole, AssetIdRole, RowRole };
    Q_ENUM(Role)

    explicit AssetPickerModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setAssets(QList<QVariantMap> assets);
    void filter(const QString &query);
    QVariantMap rowAt(int row) const;
    int loadedCount() const { return int(m_assets.size()); }

    // "HQ — Room 101 (RFID: E200…)": the place, and the tag when the asset has one.
    static QString subtitleOf(const QVariantMap &asset);

private:
    friend struct VisibleRows;

    QList<QVariantMap> m_assets;
    QList<int> m_visible; // indexes into m_assets, ascending
};

// The bottom sheet that chooses an asset of the local register: a searchable list of at most 500
// assets by name, the tagged ones only unless all are asked for.
class SearchableAssetPicker : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(AssetPickerModel *assets READ assets CONSTANT)

public:
    explicit SearchableAssetPicker(bool showAllAssets = false, QObject *parent = nullptr);

    // Shows the sheet and resolves with the chosen asset row, or nothing when it was dismissed.
    static QCoro::Task<std::optional<QVariantMap>> show(bool showAllAssets = false);

    bool loading() const { return m_loading; }
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    AssetPickerModel *assets() const { return m_assets; }

    // A tap on a row: closes the sheet with that asset.
    Q_INVOKABLE void choose(int row);

signals:
    void loadingChanged();
    void queryChanged();

private:
    void load(bool showAllAssets);

    AssetPickerModel *m_assets;
    QString m_query;
    bool m_loading = true;
};
