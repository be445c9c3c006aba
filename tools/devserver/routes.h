#pragma once

class Faults;
class Router;
class Store;

// Each group of endpoints lives in its own routes_<group>.cpp and registers itself here.
void addAuthRoutes(Router &router, Store &store);    // login, settings
void addFaultRoutes(Router &router, Faults &faults); // the test-only control endpoint
