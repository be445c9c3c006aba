#pragma once

#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QVariantList>
#include <QVariantMap>

// The inventory campaigns held locally; the refresh action synchronises first. A campaign opens its
// list of rooms.
class InventoryCampaignListScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    // One map per campaign: "title" and "subtitle" as its card shows them.
    Q_PROPERTY(QVariantList campaigns READ campaigns NOTIFY changed)

public:
    explicit InventoryCampaignListScreen(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QString errorMessage() const { return m_errorMessage; }
    QVariantList campaigns() const;
    const QList<QVariantMap> &rows() const { return m_rows; }

    // Pushes the queued results and pulls the register before reading, when fromServer.
    ScreenAction loadCampaigns(bool fromServer) { return loadCampaignsTask(fromServer); }
    Q_INVOKABLE ScreenAction refresh() { return loadCampaignsTask(true); }
    Q_INVOKABLE ScreenAction openCampaign(int index) { return openCampaignTask(index); }

signals:
    void changed();

private:
    QCoro::Task<> loadCampaignsTask(bool fromServer);
    QCoro::Task<> openCampaignTask(int index);

    QList<QVariantMap> m_rows;
    bool m_loading = false;
    bool m_syncing = false;
    bool m_opening = false;
    QString m_errorMessage;
};
