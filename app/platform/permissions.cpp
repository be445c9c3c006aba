/*
 * Holds the process-wide permissions object; instance() fills an empty slot with the desktop
 * rules, also after null was installed.
 */
#include "platform/permissions.h"

namespace {
std::shared_ptr<Permissions> &current()
{
    static std::shared_ptr<Permissions> permissions;
    return permissions;
}
} // namespace

void Permissions::install(std::shared_ptr<Permissions> permissions)
{
    current() = std::move(permissions);
}

Permissions &Permissions::instance()
{
    if (!current())
        current() = std::make_shared<DesktopPermissions>();
    return *current();
}
