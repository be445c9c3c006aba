#pragma once

#include "features/custodian/custodian_list_tab.h"

// "My Assets": the assets in the signed-in custodian's custody, as the server lists them.
class CustodianAssetsTab : public CustodianListTab {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")

public:
    explicit CustodianAssetsTab(QObject *parent = nullptr);

    // {title, subtitle, status, active}: the asset's name, its category and QR code, and the record's
    // status with whether it is the active one (shown green rather than blue).
    QVariantMap cardFor(const QJsonObject &record) const override;

    ScreenAction loadAssets() { return load(); }
};
