/*
 * Loads the assets once, filters them in memory and hands the chosen row back to a waiting
 * coroutine. The model leaves the loaded rows untouched and exposes them through a list of
 * indexes, which a search narrows or widens. Typing goes through setQuery to the filter; a tap
 * goes through choose, which closes the sheet with the asset's map, and show turns that result
 * into an optional.
 */
#include "ui/asset_picker.h"

#include "core/asset_picker_query.h"
#include "ui/ui_services.h"
#include "ui/visible_rows.h"

AssetPickerModel::AssetPickerModel(QObject *parent) : QAbstractListModel(parent) {}

int AssetPickerModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant AssetPickerModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const QVariantMap &asset = m_assets.at(m_visible.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return asset.value(QStringLiteral("name")).toString();
    case SubtitleRole:
        return subtitleOf(asset);
    case AssetIdRole:
        return asset.value(QStringLiteral("id")).toString();
    case RowRole:
        return asset;
    default:
        return {};
    }
}

QHash<int, QByteArray> AssetPickerModel::roleNames() const
{
    return {{NameRole, "name"}, {SubtitleRole, "subtitle"}, {AssetIdRole, "assetId"}, {RowRole, "row"}};
}

QString AssetPickerModel::subtitleOf(const QVariantMap &asset)
{
    QString subtitle = asset.value(QStringLiteral("property_code")).toString() + QStringLiteral(" — ") +
                       asset.value(QStringLiteral("space_name")).toString();
    const QString tag = asset.value(QStringLiteral("rfid_tag")).toString();
    if (!tag.isEmpty()) subtitle += QStringLiteral(" (RFID: ") + tag + QLatin1Char(')');
    return subtitle;
}

void AssetPickerModel::setAssets(QList<QVariantMap> assets)
{
    beginResetModel();
    m_assets = std::move(assets);
    // The old indexes point into the replaced list, so they are rebuilt before the reset ends;
    // until a filter runs, every asset is visible.
    m_visible.clear();
    m_visible.reserve(m_assets.size());
    for (int i = 0; i < m_assets.size(); ++i)
        m_visible.append(i);
    endResetModel();
}

void AssetPickerModel::filter(const QString &query)
{
    const QString lowered = query.toLower();
    QList<int> next;
    for (int i = 0; i < m_assets.size(); ++i) {
        if (AssetPickerQuery::matches(m_assets.at(i), lowered)) next.append(i);
    }
    // Both lists hold ascending indexes: going from 0, 1, 2 to 0, 2 concerns row 1 only, so the
    // view can keep the others.
    VisibleRows::merge(*this, m_visible, next);
}

QVariantMap AssetPickerModel::rowAt(int row) const
{
    if (row < 0 || row >= m_visible.size()) return {};
    return m_assets.at(m_visible.at(row));
}

SearchableAssetPicker::SearchableAssetPicker(bool showAllAssets, QObject *parent)
    : Screen(parent), m_assets(new AssetPickerModel(this))
{
    setTitle(QStringLiteral("Select Asset"));
    load(showAllAssets);
}

void SearchableAssetPicker::load(bool showAllAssets)
{
    QList<QVariantMap> rows;
    try {
        rows = AssetPickerQuery::load(showAllAssets);
    } catch (const std::exception &error) {
        qCWarning(lcVelquinUi) << "Loading the assets to pick from failed:" << error.what();
    }
    // After a failed load rows is empty, so the sheet shows an empty list and loading still ends.
    m_assets->setAssets(std::move(rows));
    m_assets->filter(m_query);
    m_loading = false;
    emit loadingChanged();
}

void SearchableAssetPicker::setQuery(const QString &query)
{
    if (query == m_query) return;
    m_query = query;
    emit queryChanged();
    m_assets->filter(m_query);
}

void SearchableAssetPicker::choose(int row)
{
    // A closed sheet ignores further taps, and the row is checked against the filtered count, not
    // the loaded one.
    if (isClosed() || row < 0 || row >= m_assets->rowCount()) return;
    close(m_assets->rowAt(row));
}

QCoro::Task<std::optional<QVariantMap>> SearchableAssetPicker::show(bool showAllAssets)
{
    Screen *picker = new SearchableAssetPicker(showAllAssets);
    const QVariant chosen = co_await UiServices::instance().showSheet(picker);
    // Only a map counts as a choice; a result of another type becomes nothing.
    if (chosen.typeId() != QMetaType::QVariantMap) co_return std::nullopt;
    co_return chosen.toMap();
}
