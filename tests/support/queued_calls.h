#pragma once

// Lets every call already queued on the event loop run, and what those calls queue in turn, a few hops
// deep: the check that something did not happen then needs no sleep. False when the loop is stuck.
[[nodiscard]] bool settleQueuedCalls();
