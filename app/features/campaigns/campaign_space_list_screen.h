#pragma once

#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QVariantList>
#include <QVariantMap>

// The rooms of one campaign with their audit progress; a room opens its audit, and a saved audit
// brings the progress up to date.
class CampaignSpaceListScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    // One map per room: "title", "subtitle", "progress" and "complete" as its card shows them.
    Q_PROPERTY(QVariantList rooms READ rooms NOTIFY changed)

public:
    explicit CampaignSpaceListScreen(QVariantMap campaign, QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QString errorMessage() const { return m_errorMessage; }
    QVariantList rooms() const;
    const QList<QVariantMap> &rows() const { return m_rows; }

    void loadSpaces();
    Q_INVOKABLE ScreenAction openRoom(int index) { return openRoomTask(index); }

signals:
    void changed();

private:
    QCoro::Task<> openRoomTask(int index);

    QVariantMap m_campaign;
    QList<QVariantMap> m_rows;
    bool m_loading = true;
    bool m_opening = false;
    QString m_errorMessage;
};
