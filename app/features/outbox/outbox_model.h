#pragma once

#include "core/outbox_store.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The outbox list: items grouped by queue (the view's sections), newest first within a group. Updated in
// place: a refresh inserts, removes, moves and changes only the rows that differ.
class OutboxModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the outbox screen")
public:
    enum class State { Waiting, Sending, Refused };
    Q_ENUM(State)

    enum Role {
        KeyRole = Qt::UserRole + 1,
        QueueTitleRole, // the section: "Records", "Audit results", …
        DescriptionRole,
        RecordedAtRole, // "Dec 15, 2026, 9:00 AM"
        StateRole,      // State
        StateTextRole,  // "Waiting", "Sending", "Refused"
        AnswerRole,     // the server's last answer, "" before any try
        TriesRole,
        TriesTextRole, // "Tried 3 times", "" before any try
        ToneRole,      // Theme colour name of the state chip
        IconRole,      // Material icon of the queue
    };

    explicit OutboxModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<OutboxItem> &items() const { return m_items; }
    std::optional<OutboxItem> item(const QString &key) const;
    void setItems(const QList<OutboxItem> &items);
    // While a push runs every item not refused is on its way.
    void setSending(bool sending);

    static QString recordedText(const QString &isoLocal);

private:
    State stateOf(const OutboxItem &item) const;

    QList<OutboxItem> m_items;
    bool m_sending = false;
};
