#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

class Faults;
class Router;
class Store;

// Each group of endpoints lives in its own routes_<group>.cpp and registers itself here.
void addAuthRoutes(Router &router, Store &store);    // login, settings
void addFaultRoutes(Router &router, Faults &faults); // the test-only control endpoint
void addSyncRoutes(Router &router, Store &store, const std::atomic<int> &pageSize); // the pull
void addPushRoutes(Router &router, Store &store);   // uploaded sweeps and audit results
void addActionRoutes(Router &router, Store &store); // custody, approvals, disposal, work-order status
void addApprovalRoutes(Router &router, Store &store); // the requests waiting for a manager, decisions
void addRfidRoutes(Router &router, Store &store);   // EPC codes issued for tags
void addAssetRoutes(Router &router, Store &store);  // an asset's custom attributes (its photo)
void addCheckoutRoutes(Router &router, Store &store); // checkout inspections and their sealed reports
void addWorkOrderRoutes(Router &router, Store &store); // work-order list, one order, its attachments
void addCustodianRoutes(Router &router, Store &store); // custody list, guest loans, handovers, notifications
// Multipart uploads under /api/uploads, served back publicly under /uploads/. `baseUrl` is the
// address used in the returned URL when the request names no host.
void addUploadRoutes(Router &router, const QString &uploadsDir, std::function<QString()> baseUrl);
// A scanned asset with its custody record, and the custody changes.
void addCustodyRoutes(Router &router, Store &store);
// A QR code for each kind of custody in the register, with the kind ("QR-HQ-000006 (Active for custodian)").
QStringList custodyDemoCodes(const Store &store);
