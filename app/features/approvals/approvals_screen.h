#pragma once

#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The approval requests waiting for the signed-in manager or administrator, each approved or rejected
// with an optional note. Online only: it follows the connectivity reports and asks the server nothing
// while offline.
class ApprovalsScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(bool deciding READ deciding NOTIFY decidingChanged)
    // The cards as shown: {"kind", "createdAt", "asset", "targetUser", "initiator", "reason"}; texts the
    // card leaves out are empty.
    Q_PROPERTY(QVariantList requests READ requests NOTIFY requestsChanged)

public:
    explicit ApprovalsScreen(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool online() const { return m_online; }
    bool deciding() const { return m_deciding; }
    QVariantList requests() const;
    QJsonArray rawRequests() const { return m_requests; }

    // What one card shows of a request as the server lists it.
    static QVariantMap cardOf(const QJsonObject &request);

    Q_INVOKABLE ScreenAction load() { return loadTask(); }
    Q_INVOKABLE ScreenAction approve(int index) { return decideTask(index, true); }
    Q_INVOKABLE ScreenAction reject(int index) { return decideTask(index, false); }

signals:
    void loadingChanged();
    void onlineChanged();
    void decidingChanged();
    void requestsChanged();

private:
    QCoro::Task<> loadTask();
    QCoro::Task<> decideTask(int index, bool approve);
    void setLoading(bool loading);
    void setOnline(bool online);
    void setDeciding(bool deciding);
    void setRequests(const QJsonArray &requests);

    bool m_loading = true;
    bool m_online = true;
    bool m_deciding = false;
    int m_loadSerial = 0;
    QJsonArray m_requests;
};

// The question before a decision: "{action} Request" with a note field. Closes with {"notes": text} when
// the action is confirmed, with nothing when cancelled.
class ApprovalDecisionScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QString action READ action CONSTANT)
    Q_PROPERTY(bool destructive READ destructive CONSTANT)
public:
    explicit ApprovalDecisionScreen(const QString &action, QObject *parent = nullptr);

    QString action() const { return m_action; }
    bool destructive() const { return m_action == QLatin1String("Reject"); }

    Q_INVOKABLE void confirm(const QString &notes);
    Q_INVOKABLE void cancel() { close(); }

private:
    QString m_action;
};
