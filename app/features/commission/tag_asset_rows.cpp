/*
 * Flattens a pending/done split into one list of maps that a view can walk from top to bottom,
 * "kind" telling headings from assets. build takes the pending group first, then the done group,
 * and keeps the order of the assets within each. Nothing is kept between calls.
 */
#include "features/commission/tag_asset_rows.h"

#include <QVariantMap>

namespace {

QVariantMap heading(const QString &title, const QString &tone)
{
    return {{QStringLiteral("kind"), QStringLiteral("heading")},
            {QStringLiteral("title"), title},
            {QStringLiteral("tone"), tone}};
}

QVariantMap entry(const AssetRow &asset, bool done)
{
    return {{QStringLiteral("kind"), QStringLiteral("asset")},
            {QStringLiteral("assetId"), AssetRegister::assetId(asset)},
            {QStringLiteral("title"), asset.value(QStringLiteral("name")).toString()},
            {QStringLiteral("code"),
             TagCommissioning::displayCode(asset.value(QStringLiteral("rfid_tag")).toString())},
            {QStringLiteral("done"), done}};
}

} // namespace

QVariantList TagAssetRows::build(const TagCommissioning::Split &split, const QString &pendingHeading,
                                 const QString &doneHeading)
{
    QVariantList rows;
    if (!split.pending.isEmpty()) {
        // The count goes into the caller's %1 marker: with 3 pending assets, a text such as
        // "Pending (%1)" becomes "Pending (3)".
        rows.append(heading(pendingHeading.arg(split.pending.size()), QStringLiteral("warning")));
        for (const AssetRow &asset : split.pending)
            rows.append(entry(asset, false));
    }
    if (!split.done.isEmpty()) {
        rows.append(heading(doneHeading.arg(split.done.size()), QStringLiteral("success")));
        for (const AssetRow &asset : split.done)
            rows.append(entry(asset, true));
    }
    return rows;
}
