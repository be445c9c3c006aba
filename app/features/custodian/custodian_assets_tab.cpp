#include "features/custodian/custodian_assets_tab.h"

namespace {

const QString kActive = QStringLiteral("Active");

} // namespace

CustodianAssetsTab::CustodianAssetsTab(QObject *parent)
    : CustodianListTab({QStringLiteral("/api/custody/my-assets"), std::nullopt, QStringLiteral("records"),
                        QStringLiteral("Failed to load assets: ")},
                       parent)
{
    setTitle(QStringLiteral("My Assets"));
    load();
}

QVariantMap CustodianAssetsTab::cardFor(const QJsonObject &record) const
{
    const QJsonObject asset = record.value("assets").toObject();
    const QString status = memberText(record, QStringLiteral("status"), kActive);
    // A record without a status is labelled as active but not coloured as one: only the server's
    // own "Active" is known to be.
    return {
        {QStringLiteral("title"), memberText(asset, QStringLiteral("name"), QStringLiteral("Asset Name"))},
        {QStringLiteral("subtitle"),
         QStringLiteral("Category: ") +
             memberText(asset, QStringLiteral("category"), QStringLiteral("None")) +
             QStringLiteral(" · QR: ") + memberText(asset, QStringLiteral("qr_code"), QStringLiteral("—"))},
        {QStringLiteral("status"), status},
        {QStringLiteral("active"), record.value("status").toString() == kActive}};
}
