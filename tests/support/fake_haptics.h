#pragma once

#include "platform/haptics.h"

#include <QList>

// Remembers every pulse asked for, in order; installed for the life of the object.
class FakeHaptics : public Haptics {
public:
    QList<HapticPattern> pulses;

    void pulse(HapticPattern pattern) override { pulses.append(pattern); }
};

// Installs a FakeHaptics for the scope and the silent default again after it.
class HapticsScope {
public:
    HapticsScope() : fake(std::make_shared<FakeHaptics>()) { Haptics::install(fake); }
    ~HapticsScope() { Haptics::install(nullptr); }
    HapticsScope(const HapticsScope &) = delete;
    HapticsScope &operator=(const HapticsScope &) = delete;

    std::shared_ptr<FakeHaptics> fake;
};
