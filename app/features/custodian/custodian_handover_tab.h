#pragma once

#include "features/custodian/custodian_list_tab.h"

#include <QString>

// "Handover": the shift handovers between custodians; the signed-in user accepts those handed to them.
class CustodianShiftHandoverTab : public CustodianListTab {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")

public:
    explicit CustodianShiftHandoverTab(QObject *parent = nullptr);

    // {id, title, status, tone, people, countText, chips, moreText, canAccept}; tone is "success",
    // "warning" or "neutral", chips the first three asset names.
    QVariantMap cardFor(const QJsonObject &handover) const override;

    // Reads the stored user id, then loads.
    ScreenAction init() { return initTask(); }
    ScreenAction loadHandovers() { return load(); }
    Q_INVOKABLE ScreenAction acceptHandover(const QString &id) { return acceptHandoverTask(id); }

    QString userId() const { return m_userId; }

private:
    QCoro::Task<> initTask();
    QCoro::Task<> acceptHandoverTask(QString id);

    QString m_userId;
};
