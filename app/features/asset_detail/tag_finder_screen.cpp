/*
 * Runs a reader scan and turns the strength of one tag into a percentage, a trend and a tick rate.
 * A matching read restarts the lost timer and asks the reader for the signal strength; the reply
 * goes to record(), which updates the trend and starts the ticking. After 1.5 s without such a
 * read, forget() clears the signal and stops the ticks. The coroutines can outlive the page, so
 * after a wait they reach its members only through a guard that still holds.
 */
#include "features/asset_detail/tag_finder_screen.h"

#include "core/errors.h"
#include "core/rfid_service.h"
#include "features/asset_detail/tick_sound.h"
#include "ui/ui_services.h"

#include <QCoro/QCoroTimer>
#include <algorithm>

namespace {

constexpr int kSamplesCompared = 3; // the newest reads against the ones before them
constexpr int kTrendThresholdDb = 3;

int mean(const QList<int> &values)
{
    if (values.isEmpty()) return 0;
    int sum = 0;
    for (int value : values)
        sum += value;
    // Integer division drops the fraction toward zero: -61, -60 and -60 sum to -181 and give -60.
    return sum / int(values.size());
}

} // namespace

// Scanning starts as soon as the page is built. Reads are matched by m_key, not by the shown tag,
// so both sides of the comparison go through RFIDService::tagKey.
TagFinderScreen::TagFinderScreen(const QString &tag, const QString &assetName, QObject *parent)
    : Screen(parent), m_tag(tag.trimmed()), m_key(RFIDService::tagKey(tag)), m_assetName(assetName)
{
    setTitle(QStringLiteral("Locate"));
    m_lost.setSingleShot(true);
    m_lost.setInterval(1500);
    m_ticks.setSingleShot(true);
    connect(&m_lost, &QTimer::timeout, this, &TagFinderScreen::forget);
    connect(&m_ticks, &QTimer::timeout, this, &TagFinderScreen::tick);
    m_sound = new TickSound(this);
    m_tagConnection =
        connect(&RFIDService::events(), &RfidEvents::tagRead, this, &TagFinderScreen::onTagRead);
    m_triggerConnection = connect(&RFIDService::events(), &RfidEvents::scanStateChanged, this,
                                  &TagFinderScreen::onScanStateChanged);
    RFIDService::enableTriggerScan();
    start();
}

TagFinderScreen::~TagFinderScreen()
{
    disconnect(m_tagConnection);
    disconnect(m_triggerConnection);
}

bool TagFinderScreen::soundAvailable() const
{
    return m_sound && m_sound->available();
}

QString TagFinderScreen::trendText() const
{
    if (!heard())
        return m_scanning ? QStringLiteral("Searching for the tag…") : QStringLiteral("Not scanning");
    if (m_trend > 0) return QStringLiteral("Getting closer");
    if (m_trend < 0) return QStringLiteral("Moving away");
    return QStringLiteral("Holding steady");
}

int TagFinderScreen::strengthOf(int rssi)
{
    // For example, -55 dBm gives (-55 + 80) * 2 = 50.
    return std::clamp((rssi + 80) * 2, 0, 100);
}

int TagFinderScreen::tickIntervalFor(int strength)
{
    // Strength 50 gives 1000 - 4400 / 10 = 560 ms and strength 100 gives 120 ms. Multiplying
    // before dividing matters, as 88 / 10 alone would be cut to 8.
    return 1000 - std::clamp(strength, 0, 100) * 88 / 10;
}

QCoro::Task<> TagFinderScreen::startTask()
{
    if (isClosed() || m_scanning) co_return;
    const Guard guard(this);
    try {
        const QString probe = QStringLiteral("getFirmwareVersion");
        const QVariant firmware = co_await RFIDService::invoke(probe);
        if (!guard) co_return;
        // A null version is taken as a reader that is not connected yet, so connect has to come
        // before startScan.
        if (firmware.isNull()) {
            const QString connectMethod = QStringLiteral("connect");
            co_await RFIDService::invoke(connectMethod);
            if (!guard) co_return;
        }
        const QString startMethod = QStringLiteral("startScan");
        co_await RFIDService::invoke(startMethod);
        if (!guard) co_return;
        guard->setScanning(true);
    } catch (const std::exception &error) {
        if (guard) guard->setScanning(false, getFriendlyRfidErrorMessage(error));
    }
}

QCoro::Task<> TagFinderScreen::stopTask()
{
    const Guard guard(this);
    // The page is reset before the wait, so it shows the scan as ended even while stopScan is slow
    // or when it fails.
    if (guard.get()) {
        guard->setScanning(false);
        guard->forget();
    }
    try {
        const QString stopMethod = QStringLiteral("stopScan");
        co_await RFIDService::invoke(stopMethod);
    } catch (...) {
        // The reader stops by itself when it is gone.
    }
}

void TagFinderScreen::onTagRead(const QString &epc)
{
    if (isClosed() || RFIDService::isProgressMarker(epc) || RFIDService::tagKey(epc) != m_key) return;
    // A matching read is taken as proof of a running scan; setting the flag also clears an earlier
    // error.
    if (!m_scanning) setScanning(true);
    m_lost.start();
    // The reader reports the strength of the tag it read last: ask while that is still this one.
    if (!m_reading) readStrength();
}

void TagFinderScreen::onScanStateChanged(bool pressed)
{
    if (isClosed() || !UiServices::instance().isTopmost(this)) return;
    if (pressed)
        start();
    else
        stop();
}

QCoro::Task<> TagFinderScreen::readStrength()
{
    const Guard guard(this);
    // One request at a time: reads that arrive meanwhile restart the lost timer but ask for
    // nothing.
    m_reading = true;
    QVariant reply;
    try {
        const QString method = QStringLiteral("getTagRssi");
        reply = co_await RFIDService::invoke(method);
    } catch (...) {
    }
    if (!guard) co_return;
    guard->m_reading = false;
    bool ok = false;
    const int rssi = reply.toInt(&ok);
    // A failed call leaves the reply null. A reply that arrives after the scan stopped is dropped
    // too, or it would bring back the signal that forget() cleared.
    if (ok && !reply.isNull() && guard->m_scanning) guard->record(rssi);
}

void TagFinderScreen::record(int rssi)
{
    m_samples.append(rssi);
    while (m_samples.size() > 2 * kSamplesCompared)
        m_samples.removeFirst();
    m_trend = 0;
    // Samples -70, -70, -70, -66, -65, -64 give means of -70 and -65, a rise of 5, so the trend is
    // 1. With four samples the oldest alone is compared with the three after it; with three or
    // fewer the trend stays 0.
    if (m_samples.size() > kSamplesCompared) {
        const int newest = mean(m_samples.mid(m_samples.size() - kSamplesCompared));
        const int before = mean(m_samples.mid(0, m_samples.size() - kSamplesCompared));
        if (newest - before >= kTrendThresholdDb) m_trend = 1;
        if (before - newest >= kTrendThresholdDb) m_trend = -1;
    }
    const bool wasHeard = heard();
    m_rssi = rssi;
    emit signalChanged();
    // Only the first sample after silence starts the ticking, since tick() re-arms itself. Calling
    // it for every sample would add ticks at the pace of the reads.
    if (!wasHeard) tick();
}

void TagFinderScreen::forget()
{
    m_lost.stop();
    m_ticks.stop();
    m_samples.clear();
    m_trend = 0;
    if (!m_rssi) return;
    m_rssi.reset();
    emit signalChanged();
}

void TagFinderScreen::setScanning(bool scanning, const QString &error)
{
    if (scanning == m_scanning && error == m_error) return;
    m_scanning = scanning;
    m_error = error;
    emit scanningChanged();
    // trendText also depends on the scanning flag while nothing is heard, and its property listens
    // to signalChanged.
    emit signalChanged();
}

void TagFinderScreen::tick()
{
    // Re-armed at every tick, so the pace follows the strength without reads resetting it.
    m_ticks.start(tickIntervalMs());
    ++m_pulse;
    if (m_sound) m_sound->play();
    emit pulsed();
}

void TagFinderScreen::closed()
{
    disconnect(m_tagConnection);
    disconnect(m_triggerConnection);
    m_lost.stop();
    m_ticks.stop();
    // Not waited for: the page is gone either way.
    stopTask();
}
