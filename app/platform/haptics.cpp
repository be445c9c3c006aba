/*
 * Holds the process-wide vibrator; instance() fills an empty slot with the silent one, also after
 * null was installed.
 */
#include "platform/haptics.h"

namespace {
std::shared_ptr<Haptics> &current()
{
    static std::shared_ptr<Haptics> haptics;
    return haptics;
}
} // namespace

void Haptics::install(std::shared_ptr<Haptics> haptics)
{
    current() = std::move(haptics);
}

Haptics &Haptics::instance()
{
    if (!current())
        current() = std::make_shared<SilentHaptics>();
    return *current();
}
