#pragma once

#include "features/qr_scanner/asset_action_sheet.h"
#include "ui/code_scanner.h"
#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

// Reads QR codes with the camera: a space's code opens that room's inventory, any other code is looked
// up as an asset's QR code in the local register and opens its action sheet, or says nothing matched.
// Each code is handled to its end (the inventory, the sheet and what it leads to, the dialog closed)
// before the camera reads again.
class QrScannerScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(CodeScanner *scanner READ scanner CONSTANT)
    Q_PROPERTY(bool processing READ processing NOTIFY processingChanged)
    Q_PROPERTY(QString hint READ hint CONSTANT)

public:
    static inline const QString kSpacePrefix = QStringLiteral("velquin://space/");

    explicit QrScannerScreen(QObject *parent = nullptr);

    CodeScanner *scanner() const { return m_scanner; }
    // From a code taken until scanning resumes; codes read meanwhile are ignored.
    bool processing() const { return m_processing; }
    QString hint() const { return QStringLiteral("Point camera at a QR code"); }
    AssetActionSheet *actionSheet() const { return m_actionSheet; }

    // The space a code names: the text after the prefix, trimmed; nothing for another code or a blank id.
    static std::optional<QString> spaceIdOf(const QString &code);

    // A detection: the first code is handled unless it is empty or a code is being handled already
    // (then the action is empty).
    ScreenAction onDetect(const QStringList &codes);
    void resumeScan();

signals:
    void processingChanged();

protected:
    void closed() override;

private:
    QCoro::Task<> handleCode(QString code);
    QCoro::Task<> openSpace(QString spaceId);
    QCoro::Task<> showAssetCard(QVariantMap asset);
    QCoro::Task<> showNotFound(QString code);
    void setProcessing(bool processing);

    CodeScanner *m_scanner;
    QPointer<AssetActionSheet> m_actionSheet;
    bool m_processing = false;
};
