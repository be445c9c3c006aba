#pragma once

#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>

// The checkout inspections the server has assigned to the signed-in user; a tap runs one of them.
// Works only while the server can be reached: nothing is kept locally.
class CheckoutListScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    // One map per inspection: "title", "place", "expected" (texts shown on its card).
    Q_PROPERTY(QVariantList cards READ cards NOTIFY stateChanged)

public:
    explicit CheckoutListScreen(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QString errorMessage() const { return m_errorMessage; }
    QVariantList cards() const { return m_cards; }
    const QJsonArray &inspections() const { return m_inspections; }

    // Opening, the refresh action and pull-to-refresh.
    Q_INVOKABLE ScreenAction load() { return loadTask(); }
    // Runs the inspection at that position of the list; the list is fetched again once it is sealed.
    Q_INVOKABLE ScreenAction openInspection(int index) { return openInspectionTask(index); }

    // The texts of one inspection's card.
    static QVariantMap cardFor(const QJsonObject &inspection);

signals:
    void stateChanged();

private:
    QCoro::Task<> loadTask();
    QCoro::Task<> openInspectionTask(int index);
    void finishLoading(QString error, QJsonArray inspections);

    bool m_loading = false;
    bool m_opening = false;
    int m_loadRun = 0; // only the latest load may change the list
    QString m_errorMessage;
    QJsonArray m_inspections;
    QVariantList m_cards;
};
