#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

class UiServices;

namespace App {

// Start-up before the first screen: the push-messaging attempt, the reader's inbound handler, and the
// stored server address and login read into the shared state. Reading the store may throw; start-up
// does not complete then.
QCoro::Task<> startUp(QStringList arguments);

// The named routes of the app.
void registerRoutes(UiServices &services);
// Routes::start, the screen of the first-screen rule; part of registerRoutes().
void registerStartRoute(UiServices &services);

} // namespace App
