#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

class Faults;
class Router;
class Store;

// Each group of endpoints lives in its own routes_<group>.cpp and registers itself here.
void addAuthRoutes(Router &router, Store &store);    // login, settings, the push token
void addFaultRoutes(Router &router, Faults &faults); // the test-only control endpoint
void addSyncRoutes(Router &router, Store &store, const std::atomic<int> &pageSize); // the pull
void addPushRoutes(Router &router, Store &store);     // uploaded sweeps and audit results
void addActionRoutes(Router &router, Store &store);   // custody, approvals, disposal, work-order status
void addApprovalRoutes(Router &router, Store &store); // the requests waiting for a manager, decisions
void addRfidRoutes(Router &router, Store &store);     // EPC codes issued for tags
void addAssetRoutes(Router &router, Store &store);    // an asset's custom attributes (its photo)
void addCheckoutRoutes(Router &router, Store &store); // checkout inspections and their sealed reports
// Work-order list, one order, a new one from an issue report, its attachments.
void addWorkOrderRoutes(Router &router, Store &store);
void addCustodianRoutes(Router &router, Store &store); // custody list, guest loans, handovers, notifications
// Multipart uploads under /api/uploads, served back publicly under /uploads/. `baseUrl` is the
// address used in the returned URL when the request names no host.
void addUploadRoutes(Router &router, const QString &uploadsDir, std::function<QString()> baseUrl);
// A scanned asset with its custody record, and the custody changes.
void addCustodyRoutes(Router &router, Store &store);
// A QR code for each kind of custody in the register, with the kind ("QR-HQ-000006 (Active for custodian)").
QStringList custodyDemoCodes(const Store &store);

// A page of printable QR codes for the demo at kDemoQrPath: every space's code and a selection of
// assets' (the first ones and the custody demo codes). Public: it shows codes, nothing secret.
inline constexpr char kDemoQrPath[] = "/demo/qr";
void addDemoQrRoutes(Router &router, Store &store);
namespace DemoQr {
QString spaceCode(const QString &spaceId); // what the app reads as a space: "velquin://space/{id}"
QString svg(const QString &text);          // the text's QR code as an SVG element
QString page(const Store &store);
} // namespace DemoQr
