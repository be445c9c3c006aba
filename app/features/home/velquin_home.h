#pragma once

#include "features/home/home_drawer_model.h"
#include "features/home/home_tabs.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

// The working screen of everyone but a pure custodian: four tabs, the drawer that opens every other
// feature, the offline banner and the synchronisation controls (at start, on reconnect, on demand).
// It also keeps the reader's hardware trigger on only while a scanning tab is showing.
class VelquinHome : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(int selectedTab READ selectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(Screen *currentTab READ currentTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QVariantMap currentTabView READ currentTabView NOTIFY selectedTabChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressTextChanged)
    Q_PROPERTY(QString lastSyncTime READ lastSyncTime NOTIFY lastSyncTimeChanged)
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(HomeDrawerModel *drawer READ drawer CONSTANT)
    Q_PROPERTY(HomeTabModel *tabs READ tabs CONSTANT)
    Q_PROPERTY(bool authenticated READ authenticated NOTIFY userChanged)
    Q_PROPERTY(QString username READ username NOTIFY userChanged)
    Q_PROPERTY(QString userRole READ userRole NOTIFY userChanged)
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)
    Q_PROPERTY(int outboxCount READ outboxCount NOTIFY outboxCountChanged)

public:
    enum Tab { ScanTab = 0, SweepTab = 1, OrdersTab = 2, SettingsTab = 3 };
    Q_ENUM(Tab)

    explicit VelquinHome(QObject *parent = nullptr);
    ~VelquinHome() override;

    QString pageName() const override { return QStringLiteral("VelquinHomePage"); }

    int selectedTab() const { return m_selectedTab; }
    Screen *currentTab() const { return m_currentTab; }
    // {screen, page}: what the tab area shows.
    QVariantMap currentTabView() const;
    bool syncing() const { return m_syncing; }
    QString progressText() const { return m_progressText; }
    QString lastSyncTime() const { return m_lastSyncTime; }
    bool online() const { return m_online; }
    bool authenticated() const;
    QString username() const;
    // The roles as the account menu shows them ("technician, velquin_manager").
    QString userRole() const;
    bool signingOut() const { return m_signingOut; }
    // Items waiting in the outbox, for the badge on the sync button.
    int outboxCount() const { return m_outboxCount; }
    Q_INVOKABLE void refreshOutboxCount();
    HomeDrawerModel *drawer() const { return m_drawer; }
    HomeTabModel *tabs() const { return m_tabs; }

    // Bottom bar: select and re-apply the trigger.
    Q_INVOKABLE void selectTab(int tab);
    // A drawer row: closes the drawer and does what its action says.
    Q_INVOKABLE void activate(int row);
    // An action that needs no tab or route (the bar's sync button: Sync); ignored otherwise.
    Q_INVOKABLE void perform(HomeDrawerModel::Action action);

    // The start-up synchronisation; the view calls it once its first frame is up.
    Q_INVOKABLE void start();

    QCoro::Task<> initialSync();
    QCoro::Task<> countOutbox();
    QCoro::Task<> manualSync();
    QCoro::Task<> autoSyncOnReconnect();
    QCoro::Task<> reEnableActiveTabTrigger();
    // Drawer and account menu "Logout": asks first about unsent records, forgets the login and leaves for
    // the first screen (see SignOut). Ignored while a logout is under way.
    QCoro::Task<> logout();
    QCoro::Task<> openRoute(QString route);

signals:
    void selectedTabChanged();
    void syncingChanged();
    void progressTextChanged();
    void lastSyncTimeChanged();
    void onlineChanged();
    void userChanged();
    void signingOutChanged();
    void outboxCountChanged();
    // The view closes its drawer when asked.
    void closeDrawerRequested();

protected:
    void closed() override;

private:
    void setTab(int tab);
    void setSyncing(bool syncing);
    void setProgressText(const QString &text);
    void setOnline(bool online);
    void recordSyncTime();
    void followSyncRunner();
    void warnUnreachable(bool reached);

    HomeDrawerModel *m_drawer = nullptr;
    HomeTabModel *m_tabs = nullptr;
    int m_selectedTab = ScanTab;
    QPointer<Screen> m_currentTab;
    bool m_syncing = false;
    QString m_progressText;
    QString m_lastSyncTime;
    bool m_online = true;
    bool m_started = false;
    bool m_signingOut = false;
    int m_outboxCount = 0;
    quint64 m_outboxCounts = 0;
    // Set by the first run of a streak that could not reach the server; a run that pulls ends the streak.
    bool m_unreachableWarned = false;
};

// A tab whose feature has not arrived yet: it shows only its title.
class PendingTabScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
public:
    explicit PendingTabScreen(const QString &title, QObject *parent = nullptr);
};
