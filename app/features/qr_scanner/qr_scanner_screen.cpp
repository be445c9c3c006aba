/*
 * Turns codes seen by the camera into actions, one at a time. onDetect() sets m_processing and
 * stops the camera, then handleCode() opens a space, shows the asset's action sheet or says that
 * nothing was found. Each of these paths must end in resumeScan() while the screen is open, or
 * m_processing stays set and further codes are ignored. The waits can outlast the screen, so a
 * Guard is checked after them.
 */
#include "features/qr_scanner/qr_scanner_screen.h"

#include "core/asset_register.h"
#include "core/epc_codec.h"
#include "core/errors.h"
#include "core/rfid_service.h"
#include "features/qr_scanner/asset_action_sheet.h"
#include "platform/haptics.h"
#include "ui/row_routes.h"
#include "ui/ui_services.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcQrScanner, "velquin.qrscanner")

QrScannerScreen::QrScannerScreen(QObject *parent) : Screen(parent), m_scanner(new CodeScanner(this))
{
    setTitle(QStringLiteral("QR Scanner"));
    connect(m_scanner, &CodeScanner::codesDetected, this,
            [this](const QStringList &codes) { onDetect(codes); });
    // The handheld's own scan key and barcode engine would fight the camera for the codes.
    RFIDService::disableBarcodeScanner();
    RFIDService::disableTriggerScan();
    // Started last, so the signal is connected before a first code can arrive.
    m_scanner->askAndStart();
}

std::optional<QString> QrScannerScreen::spaceIdOf(const QString &code)
{
    if (!code.startsWith(kSpacePrefix)) return std::nullopt;
    const QString id = code.mid(kSpacePrefix.size()).trimmed();
    // A bare prefix, or one followed only by blanks, names no space, and the code is then looked
    // up as an asset's. The prefix followed by " 42 " gives "42".
    if (id.isEmpty()) return std::nullopt;
    return id;
}

ScreenAction QrScannerScreen::onDetect(const QStringList &codes)
{
    // Detections that arrive while a code is being handled are dropped, and of several codes in
    // one detection only the first counts.
    if (m_processing || isClosed() || codes.isEmpty()) return {};
    const QString code = codes.first();
    if (code.isEmpty()) return {};
    Haptics::instance().pulse(HapticPattern::Strong);
    // Set before the camera stops, so a detection delivered in between is turned away.
    setProcessing(true);
    m_scanner->stop();
    return handleCode(code);
}

QCoro::Task<> QrScannerScreen::handleCode(QString code)
{
    if (const std::optional<QString> spaceId = spaceIdOf(code)) {
        co_await openSpace(*spaceId);
        co_return;
    }
    std::optional<QVariantMap> asset;
    try {
        asset = AssetRegister::findByQrCode(code);
    } catch (const std::exception &error) {
        qCWarning(lcQrScanner).noquote() << "Looking up a QR code failed:" << errorText(error);
        UiServices::instance().showMessage(QStringLiteral("Could not look the code up: ") + errorText(error),
                                           Tone::Error);
        // Called without a Guard, as nothing has been awaited on this path.
        resumeScan();
        co_return;
    }
    if (asset)
        co_await showAssetCard(*asset);
    else
        co_await showNotFound(code);
}

QCoro::Task<> QrScannerScreen::openSpace(QString spaceId)
{
    const Guard guard(this);
    const QVariantMap row{{QStringLiteral("id"), spaceId}};
    if (Screen *inventory = RowRoutes::create(RowRoutes::spaceInventory, row)) {
        co_await UiServices::instance().push(inventory);
        if (!guard) co_return;
    } else {
        qCWarning(lcQrScanner) << "No space inventory in this build; scanning goes on";
    }
    guard->resumeScan();
}

QCoro::Task<> QrScannerScreen::showAssetCard(QVariantMap asset)
{
    const Guard guard(this);
    const std::optional<DecodedEpc> epc =
        EpcCodec::decode(asset.value(QStringLiteral("rfid_tag")).toString());
    auto *sheet = new AssetActionSheet(asset, epc);
    // Remembered so that closed() can take the sheet down with the screen.
    m_actionSheet = sheet;
    const QVariant choice = co_await UiServices::instance().showSheet(sheet);
    if (!guard) co_return;
    // Awaited before scanning resumes, so the camera stays stopped while the status picker or the
    // issue dialog is up.
    co_await AssetActionSheet::followUp(choice, asset);
    if (!guard) co_return;
    guard->resumeScan();
}

QCoro::Task<> QrScannerScreen::showNotFound(QString code)
{
    const Guard guard(this);
    const QString title = QStringLiteral("Scan Result");
    const QString text = QStringLiteral("No asset found with QR code:\n") + code;
    const QString ok = QStringLiteral("OK");
    co_await UiServices::instance().alert(title, text, ok);
    if (!guard) co_return;
    guard->resumeScan();
}

void QrScannerScreen::resumeScan()
{
    // The screen object can outlive its closing; closed() releases the scanner, which must not be
    // started again after that.
    if (isClosed()) return;
    setProcessing(false);
    m_scanner->start();
}

void QrScannerScreen::closed()
{
    RFIDService::disableBarcodeScanner();
    m_scanner->release();
    // A sheet still open would otherwise stay up after its screen has closed. installed() is
    // tested for null before it is used.
    if (UiServices *ui = UiServices::installed(); ui && m_actionSheet) ui->pop(m_actionSheet);
}

void QrScannerScreen::setProcessing(bool processing)
{
    if (processing == m_processing) return;
    m_processing = processing;
    emit processingChanged();
}
