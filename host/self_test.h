#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

class QQmlEngine;
class UiServices;

namespace SelfTest {

// Counts every warning and error the views log from now on; the self-test fails on any of them.
void captureWarnings();
int warningCount();

// Compiles every view of the app and shows every screen reachable by a route, once each, then every
// screen of a row route opened for an empty row. Returns the number of problems found (the logged
// warnings included).
QCoro::Task<int> run(QQmlEngine *engine, UiServices *services, QStringList routes,
                     QStringList rowRoutes = {});

} // namespace SelfTest
