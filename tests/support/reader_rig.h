#pragma once

#include "platform/simulated_reader.h"

#include <memory>

// The simulated handheld installed for the process while the rig lives and removed when it goes; its
// rounds come quickly, so that tags put in range answer within a test's patience.
//
//   std::optional<ReaderRig> m_rig;                       // member of the test class
//   void init() { m_rig.emplace(); }
//   void cleanup() { m_rig.reset(); }
struct ReaderRig {
    explicit ReaderRig(int roundIntervalMs = 20);
    ~ReaderRig();
    ReaderRig(const ReaderRig &) = delete;
    ReaderRig &operator=(const ReaderRig &) = delete;

    std::shared_ptr<SimulatedReader> reader;
};
