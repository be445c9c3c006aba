/*
 * Keeps the pointer to the installed UI services and the tables that turn a route into a new
 * screen. hasRoute() and createRouteScreen() both go through resolveRoute(), which runs an alias's
 * function at each call, so the target may differ from one call to the next.
 */
#include "ui/ui_services.h"

#include "ui/screen.h"

Q_LOGGING_CATEGORY(lcVelquinUi, "velquin.ui")

namespace {
UiServices *g_services = nullptr;
}

UiServices::~UiServices()
{
    // Destroying services that have since been replaced must not uninstall their successor.
    if (g_services == this) g_services = nullptr;
}

void UiServices::install(UiServices *services)
{
    g_services = services;
}

UiServices *UiServices::installed()
{
    return g_services;
}

UiServices &UiServices::instance()
{
    Q_ASSERT_X(g_services, "UiServices::instance", "no UI services installed");
    return *g_services;
}

void UiServices::registerRoute(QString route, std::function<Screen *()> factory)
{
    m_routes.insert(std::move(route), std::move(factory));
}

void UiServices::registerRouteAlias(QString route, std::function<QString()> target)
{
    m_aliases.insert(std::move(route), std::move(target));
}

QString UiServices::resolveRoute(const QString &route) const
{
    const auto alias = m_aliases.value(route);
    // An alias wins over a route of the same name and is followed one step: its answer is not
    // looked up as an alias again.
    return alias ? alias() : route;
}

bool UiServices::hasRoute(const QString &route) const
{
    return m_routes.contains(resolveRoute(route));
}

Screen *UiServices::createRouteScreen(const QString &route) const
{
    const auto factory = m_routes.value(resolveRoute(route));
    if (!factory) {
        qCWarning(lcVelquinUi) << "No screen is registered for route" << route;
        return nullptr;
    }
    return factory();
}

QString toneName(Tone tone)
{
    switch (tone) {
    case Tone::Success:
        return QStringLiteral("success");
    case Tone::Warning:
        return QStringLiteral("warning");
    case Tone::Caution:
        return QStringLiteral("caution");
    case Tone::Error:
        return QStringLiteral("error");
    // Leaves the switch to share the final return with values outside the enumerators.
    case Tone::Info:
        break;
    }
    return QStringLiteral("info");
}
