// velquin_mobile: the desktop host. Creates the application and its window, installs the desktop
// platform services, starts the app and runs the event loop.
#include "desktop_connectivity_monitor.h"
#include "host_options.h"
#include "self_test.h"

#include "app_identity.h"
#include "app_routes.h"
#include "core/database.h"
#include "core/errors.h"
#include "core/instance_lock.h"
#include "main.h"
#include "platform/file_secure_storage.h"
#include "platform/keychain_secure_storage.h"
#include "platform/permissions.h"
#include "platform/push_messaging.h"
#include "platform/reader_channel.h"
#include "platform/simulated_reader.h"
#include "providers/app_state.h"
#include "ui/qml_ui_services.h"
#include "ui/simulator/reader_simulator_panel.h"
#include "ui/ui_engine.h"
#include "velquin_app.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>

#ifdef Q_OS_WIN
#include "windows_host.h"
#endif

using namespace std::chrono_literals;

namespace {

const QStringList kScreenRoutes = {Routes::serverUrl,     Routes::login, Routes::home,
                                   Routes::custodianHome, Routes::retag, Routes::tagAssign,
                                   Routes::commission,    Routes::inventoryCampaigns, Routes::checkoutList,
                                   Routes::workOrdersTab, Routes::approvals,
                                   Routes::scanTab,
                                   Routes::custodianScanTab,
                                   Routes::custodianAssetsTab,
                                   Routes::custodianLoansTab,
                                   Routes::custodianHandoverTab,
                                   Routes::custodianAlertsTab,
                                   Routes::custodianProfileTab,
                                   Routes::outbox,
                                   Routes::qrScanner,
                                   Routes::assetSearch};
// Row routes shown for an empty row: their pages must load even with nothing to show.
const QStringList kRowRoutes = {Routes::spaceInventory};

std::shared_ptr<SimulatedReader> simulatedReader;

void installPlatformServices(const HostOptions &options)
{
    ConnectivityMonitor::install(std::make_shared<DesktopConnectivityMonitor>());
    // The system keychain, or an owner-only file where no keychain can be reached.
    SecureStorage::install(std::make_shared<KeychainSecureStorage>(KeychainSecureStorage::defaultServiceName(),
                                                                   std::make_shared<FileSecureStorage>()));
    Permissions::install(std::make_shared<DesktopPermissions>());
    PushMessaging::install(std::make_shared<UnsupportedPushMessaging>());
    if (!options.databaseFile.isEmpty())
        AppDatabase::setPath(options.databaseFile);
    if (options.reader == HostOptions::Reader::Simulated) {
        auto reader = std::make_shared<SimulatedReader>();
        for (const QString &epc : options.simulatedTags)
            reader->addTag(epc.trimmed());
        ReaderChannel::install(reader);
        simulatedReader = reader;
    }
    // Without a reader option the default channel answers every call with "no implementation".
}

struct Host {
    HostOptions options;
    QQmlApplicationEngine *engine = nullptr;
    QmlUiServices *services = nullptr;
    VelquinApp *root = nullptr;
};

QCoro::Task<> run(Host *host)
{
    try {
        co_await App::startUp(host->options.appArguments);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Start-up failed: %s\n", qPrintable(errorText(error)));
        QCoreApplication::exit(1);
        co_return;
    }

    host->engine->setInitialProperties({{QStringLiteral("services"), QVariant::fromValue(host->services)}});
    host->engine->load(Ui::typeUrl(QStringLiteral("AppWindow")));
    auto *window = qobject_cast<QQuickWindow *>(host->engine->rootObjects().value(0));
    if (!window) {
        std::fprintf(stderr, "The main window could not be created\n");
        QCoreApplication::exit(1);
        co_return;
    }

    host->root->start();
    if (!host->options.route.isEmpty())
        host->services->replaceWithRoute(host->options.route);
    // The first screen is in place before the window appears, so it never shows an empty frame.
#ifdef Q_OS_WIN
    WindowsHost::followTitleBarTheme(window);
#endif
    window->show();

    // Closing the app window ends the demo even while the panel is open.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(window, &QQuickWindow::visibleChanged, qApp, [window] {
        if (!window->isVisible()) QCoreApplication::quit();
    });
    if (host->options.simulatorPanel) {
        auto *panel = new ReaderSimulatorPanel(simulatedReader, host->engine);
        QQmlComponent component(host->engine, Ui::typeUrl(QStringLiteral("ReaderSimulatorPanel")));
        auto *panelWindow = qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{QStringLiteral("panel"), QVariant::fromValue(panel)}}));
        if (panelWindow) {
            QObject::connect(window, &QObject::destroyed, panelWindow, &QObject::deleteLater);
            if (const QScreen *screen = window->screen()) {
                const auto [appRect, panelRect] = ReaderSimulatorPanel::sideBySide(
                    screen->availableGeometry(), window->size(), panelWindow->size());
                window->setGeometry(appRect);
                panelWindow->setGeometry(panelRect);
            }
            panelWindow->show();
            // Rooms appear once the app has pulled the register.
            QObject::connect(&AppState::instance(), &AppState::syncStatusChanged, panel,
                             &ReaderSimulatorPanel::refreshRooms);
        } else {
            std::fprintf(stderr, "The simulator panel could not be created:\n%s\n",
                         qPrintable(component.errorString()));
        }
    }

    if (host->options.selfTest) {
        const int problems = co_await SelfTest::run(host->engine, host->services, kScreenRoutes, kRowRoutes);
        QCoreApplication::exit(problems == 0 ? 0 : 1);
    } else if (!host->options.screenshotFile.isEmpty()) {
        co_await QCoro::sleepFor(1500ms);
        const bool saved = window->grabWindow().save(host->options.screenshotFile);
        if (!saved)
            std::fprintf(stderr, "Could not write %s\n", qPrintable(host->options.screenshotFile));
        QCoreApplication::exit(saved ? 0 : 1);
    }
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    WindowsHost::attachConsole();
#endif
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("velquin"));
    QGuiApplication::setApplicationName(QStringLiteral("velquin_mobile"));
    QGuiApplication::setApplicationDisplayName(AppIdentity::name());
    QGuiApplication::setApplicationVersion(AppIdentity::buildVersion());
    // Every window of the app, the simulator panel too, and the task bar entry show the logo.
    QGuiApplication::setWindowIcon(QIcon(AppIdentity::iconPath()));

    QString error;
    const auto options = HostOptions::parse(app.arguments(), &error);
    if (!options) {
        std::fprintf(stderr, "%s\n\n%s", qPrintable(error), qPrintable(HostOptions::usage()));
        return 2;
    }
    if (options->selfTest)
        SelfTest::captureWarnings();

    // Held until the process ends; a second start on the same profile stops here.
    QString refusal;
    const auto instanceLock = InstanceLock::acquire(InstanceLock::fileFor(options->databaseFile), &refusal);
    if (!instanceLock) {
        std::fprintf(stderr, "%s\n", qPrintable(refusal));
        return 3;
    }

    installPlatformServices(*options);

    QmlUiServices services;
    App::registerRoutes(services);
    QQmlApplicationEngine engine;
    Ui::prepareEngine(engine);
    VelquinApp root(AppState::instance(), services);

    Host host{*options, &engine, &services, &root};
    std::optional<QCoro::Task<>> running;
    QTimer::singleShot(0, &app, [&] { running.emplace(run(&host)); });
    const int code = app.exec();
    // Reads still running on worker threads end before the database and the application go.
    QThreadPool::globalInstance()->waitForDone();
    return code;
}
