#pragma once

#include <memory>

// Kinds of vibration the app asks for. Light and Strong are single pulses (a confirmation, a code
// taken); the Read* patterns tell a reader's reads apart without looking at the screen.
enum class HapticPattern { Light, Strong, ReadNewAsset, ReadRepeat, ReadUnknown };

// The device's vibrator. A desktop has none: the default does nothing.
class Haptics {
public:
    virtual ~Haptics() = default;

    virtual void pulse(HapticPattern pattern) = 0;

    static void install(std::shared_ptr<Haptics> haptics);
    static Haptics &instance(); // a silent vibrator when none is installed
};

class SilentHaptics : public Haptics {
public:
    void pulse(HapticPattern) override {}
};
