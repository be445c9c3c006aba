#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Pull replies as the asset server sends them, for tests of synchronisation.
namespace SyncPages {

// A complete asset record "asset-{n}" in space s1 / floor f1 / property p1; `overrides` replaces or adds
// members (a null value removes the member).
QJsonObject asset(int n, const QJsonObject &overrides = {});
// `count` assets numbered from `first`, spread over a few spaces, floors and properties.
QJsonArray assets(int first, int count);
QJsonObject workOrder(const QString &id, const QString &assetId);
QJsonObject user(const QString &id);
QJsonObject campaign(const QString &id, const QString &name = QStringLiteral("Audit"));
QJsonObject assignment(const QString &id, const QString &campaignId, const QString &assetId);

// A reply with the three required lists, the timestamp and the more-pages flag.
QJsonObject page(const QJsonArray &assets, const QString &timestamp, bool hasMore,
                 const QJsonArray &workOrders = {}, const QJsonArray &users = {});

} // namespace SyncPages
