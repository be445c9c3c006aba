#pragma once

// What the offline queues still hold for the server: unsent records and audit results, queued custody
// actions, work-order status changes and issue reports. Signing out with any of them left hands them to the
// next user.
namespace Outbox {

// Rows waiting in every queue the synchronisation pushes; fails when the database cannot be read.
int unsentCount();

} // namespace Outbox
