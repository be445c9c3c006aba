#pragma once

#include "features/home/home_tabs.h"
#include "ui/screen.h"

#include <QPointer>
#include <QVariantMap>

// The workspace of a user whose only role is custodian: six tabs along the bottom, of which only the
// selected one exists, under the brand bar and, while the device is offline, a banner saying that
// actions are queued on it.
class CustodianHome : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(int selectedTab READ selectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(Screen *currentTab READ currentTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QVariantMap currentTabView READ currentTabView NOTIFY selectedTabChanged)
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(HomeTabModel *tabs READ tabs CONSTANT)

public:
    enum Tab { ScanTab = 0, AssetsTab, LoansTab, HandoverTab, AlertsTab, ProfileTab };
    Q_ENUM(Tab)

    explicit CustodianHome(QObject *parent = nullptr);
    ~CustodianHome() override;

    // In bottom-bar order; the index is Tab.
    static const QList<HomeTab> &tabTable();

    int selectedTab() const { return m_selectedTab; }
    Screen *currentTab() const { return m_currentTab; }
    // {screen, page}: what the tab area shows.
    QVariantMap currentTabView() const;
    bool online() const { return m_online; }
    HomeTabModel *tabs() const { return m_tabs; }

    // Bottom bar. Another tab is built afresh; the one showing stays as it is.
    Q_INVOKABLE void onTabSelected(int index);

signals:
    void selectedTabChanged();
    void onlineChanged();

protected:
    void closed() override;

private:
    void setOnline(bool online);

    HomeTabModel *m_tabs;
    int m_selectedTab = -1;
    QPointer<Screen> m_currentTab;
    bool m_online = true;
};
