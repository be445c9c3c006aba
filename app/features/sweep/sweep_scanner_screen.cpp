/*
 * Runs a camera page that ends itself with the first usable code. The constructor connects the
 * scanner's detections to handleCodes() before starting the camera. An accepted text stops the
 * scanner and closes the page with that text as its result, while closed() releases the scanner.
 */
#include "features/sweep/sweep_scanner_screen.h"

#include "core/rfid_service.h"

SweepScannerScreen::SweepScannerScreen(QObject *parent)
    : SweepScannerScreen(QStringLiteral("Scan QR/Barcode"),
                         QStringLiteral("Point camera at QR code or Barcode"), QString(), parent)
{}

SweepScannerScreen::SweepScannerScreen(const QString &title, const QString &hint,
                                       const QString &ignoredPrefix, QObject *parent)
    : Screen(parent), m_scanner(new CodeScanner(this)), m_hint(hint), m_ignoredPrefix(ignoredPrefix)
{
    setTitle(title);
    connect(m_scanner, &CodeScanner::codesDetected, this, &SweepScannerScreen::handleCodes);
    // The handheld's own barcode engine would hold the camera.
    RFIDService::disableBarcodeScanner();
    m_scanner->askAndStart();
}

void SweepScannerScreen::handleCodes(const QStringList &texts)
{
    // A further detection may arrive after one was accepted; m_done keeps the page to a single
    // result.
    if (m_done || texts.isEmpty()) return;
    // If the first text is empty or has the ignored prefix, the rest of the batch is not tried and
    // the page waits for the next detection.
    const QString text = texts.first();
    if (text.isEmpty()) return;
    if (!m_ignoredPrefix.isEmpty() && text.startsWith(m_ignoredPrefix)) return;
    m_done = true;
    m_scanner->stop();
    if (!isClosed()) close(text);
}

void SweepScannerScreen::closed()
{
    m_scanner->release();
}

SweepQrScannerScreen::SweepQrScannerScreen(QObject *parent)
    : SweepScannerScreen(QStringLiteral("Scan Asset QR / Barcode"),
                         QStringLiteral("Point camera at asset QR code or barcode"),
                         QStringLiteral("velquin://space/"), parent)
{}
