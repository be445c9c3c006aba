/*
 * Keeps a process-wide table of factories by route, from which create() builds the screen for a
 * row.
 */
#include "ui/row_routes.h"

#include <QHash>

namespace {
QHash<QString, RowRoutes::Factory> &factories()
{
    static QHash<QString, RowRoutes::Factory> registered;
    return registered;
}
} // namespace

namespace RowRoutes {

void registerRoute(const QString &route, Factory factory)
{
    if (factory)
        factories().insert(route, std::move(factory));
    else
        factories().remove(route);
}

bool hasRoute(const QString &route)
{
    return factories().contains(route);
}

Screen *create(const QString &route, const QVariantMap &row)
{
    // An unknown route yields an empty function, which tests false below.
    const Factory factory = factories().value(route);
    return factory ? factory(row) : nullptr;
}

} // namespace RowRoutes
