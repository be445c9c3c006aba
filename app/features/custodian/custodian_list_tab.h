#pragma once

#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QVariantList>
#include <optional>

// A tab of the custodian workspace showing one list the server holds right now. It is fetched when the
// tab is created and on pull-to-refresh with the signed-in client, and nothing is kept on the device: a
// failure says so in a message and leaves the last list shown.
class CustodianListTab : public Screen {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // One map per element of the list, with the texts and flags its card shows (see cardFor).
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    // The id of the element a change is being sent for ("" for a change to the whole list), or nothing.
    Q_PROPERTY(QString changingId READ changingId NOTIFY changingChanged)
    Q_PROPERTY(bool changing READ changing NOTIFY changingChanged)

public:
    bool loading() const { return m_loading; }
    QVariantList cards() const { return m_cards; }
    const QJsonArray &items() const { return m_items; }
    QString changingId() const { return m_changingId.value_or(QString()); }
    bool changing() const { return m_changingId.has_value(); }

    // Opening and pull-to-refresh.
    Q_INVOKABLE ScreenAction load() { return loadTask(); }

signals:
    void loadingChanged();
    void cardsChanged();
    void changingChanged();

protected:
    struct Source {
        QString path;
        std::optional<QMap<QString, QString>> query;
        QString key;     // the member of the reply that holds the list
        QString failure; // the message's start when the list cannot be fetched
    };

    CustodianListTab(Source source, QObject *parent);

    virtual QVariantMap cardFor(const QJsonObject &item) const { return item.toVariantMap(); }
    // After something a card depends on changed besides the list itself.
    void rebuildCards();

    struct Change {
        QByteArray method; // "POST" or "PATCH"
        QString path;
        QJsonValue body = QJsonValue(QJsonValue::Undefined); // none
        QString id;      // the element it is for, or empty for the whole list
        QString done;    // the success message, or empty for none
        QString failure; // the failure message's start
    };
    // Sends a change unless one is under way, then reloads the list; false when it did not go through.
    QCoro::Task<bool> send(Change change);

private:
    QCoro::Task<> loadTask();
    void setLoading(bool loading);
    void setChangingId(std::optional<QString> id);

    const Source m_source;
    bool m_loading = true;
    int m_loadRun = 0; // only the latest load may replace the list
    std::optional<QString> m_changingId;
    QJsonArray m_items;
    QVariantList m_cards;
};

// The text of a member for a card: the member when it is a text or a number, else the fallback.
QString memberText(const QJsonObject &object, const QString &key, const QString &fallback);
