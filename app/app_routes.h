#pragma once

#include <QString>

// Every named route of the app. Screens open each other through these constants, never by spelling a
// path, so a route that changes changes here only.
namespace Routes {

// The screen of the first-screen rule, decided when it is opened: where sign-in, sign-out, a server
// change and a database reset lead.
inline const QString start = QStringLiteral("/start");

inline const QString serverUrl = QStringLiteral("/server-url");
inline const QString login = QStringLiteral("/login");
inline const QString home = QStringLiteral("/home");
inline const QString custodianHome = QStringLiteral("/custodian-home");
inline const QString approvals = QStringLiteral("/approvals");

// The home screen's tabs.
inline const QString scanTab = QStringLiteral("/tabs/scan");
inline const QString sweepTab = QStringLiteral("/tabs/sweep");
inline const QString workOrdersTab = QStringLiteral("/tabs/work-orders");
inline const QString readerSettingsTab = QStringLiteral("/tabs/reader-settings");

// The custodian workspace's tabs, in bottom-bar order.
inline const QString custodianScanTab = QStringLiteral("/custodian/scan");
inline const QString custodianAssetsTab = QStringLiteral("/custodian/assets");
inline const QString custodianLoansTab = QStringLiteral("/custodian/loans");
inline const QString custodianHandoverTab = QStringLiteral("/custodian/handover");
inline const QString custodianAlertsTab = QStringLiteral("/custodian/alerts");
inline const QString custodianProfileTab = QStringLiteral("/custodian/profile");

// Screens the home drawer opens.
inline const QString assetSearch = QStringLiteral("/asset-search");
inline const QString qrScanner = QStringLiteral("/qr-scanner");
inline const QString checkoutList = QStringLiteral("/checkout-list");
inline const QString inventoryCampaigns = QStringLiteral("/inventory-campaigns");
inline const QString tagAssign = QStringLiteral("/tag-assign");
inline const QString commission = QStringLiteral("/commission");
inline const QString retag = QStringLiteral("/retag");
inline const QString outbox = QStringLiteral("/outbox");

// Screens built for one database row (see ui/row_routes.h).
inline const QString assetDetail = QStringLiteral("/asset-detail");
// The re-tag flow for a read tag: the row holds the asset's columns (none without "id") and "old_tag".
inline const QString retagAsset = QStringLiteral("/retag-asset");
inline const QString maintenanceChecklist = QStringLiteral("/maintenance-checklist");
// One room's inventory: the row holds the space's "id".
inline const QString spaceInventory = QStringLiteral("/space-inventory");

} // namespace Routes
