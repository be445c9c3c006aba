#pragma once

#include "features/outbox/outbox_model.h"
#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QString>

// Everything still waiting for the server, in one place: each item with what it is, when it was recorded
// and how its sends went. "Send now" pushes every queue; a refused item is retried or, after a warning,
// discarded; the whole outbox can be exported to a file for support staff.
class OutboxScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(OutboxModel *items READ items CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int refusedCount READ refusedCount NOTIFY countChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit OutboxScreen(QObject *parent = nullptr);

    OutboxModel *items() const { return m_items; }
    int count() const { return int(m_items->items().size()); }
    int refusedCount() const;
    bool loading() const { return m_loading; }
    bool sending() const { return m_sending; }
    bool busy() const { return m_busy; }

    // Where exports are written; the documents folder unless set.
    QString exportFolder() const;
    void setExportFolder(const QString &folder) { m_exportFolder = folder; }

    // Reads the queues again and updates the list in place.
    Q_INVOKABLE void refresh();
    // Updates the list in place with items already read.
    void showItems(const QList<OutboxItem> &items);
    Q_INVOKABLE ScreenAction sendNow();
    Q_INVOKABLE ScreenAction retry(const QString &key);
    Q_INVOKABLE ScreenAction discard(const QString &key);
    Q_INVOKABLE ScreenAction exportAll();

signals:
    void countChanged();
    void loadingChanged();
    void sendingChanged();
    void busyChanged();

private:
    QCoro::Task<> runSendNow();
    QCoro::Task<> runRetry(QString key);
    QCoro::Task<> runDiscard(QString key);
    QCoro::Task<> runExport();
    QCoro::Task<> push();
    QCoro::Task<> reload();
    void setBusy(bool busy);
    void setSending(bool sending);

    OutboxModel *m_items;
    QString m_exportFolder;
    bool m_loading = true;
    bool m_sending = false;
    bool m_busy = false;
    quint64 m_reads = 0;
};
