/*
 * Drives the settings tab: each action is a coroutine that calls the RFID service, the bridge or
 * the settings, writes the result to the fields and emits the signal the QML properties listen to.
 * The constructor starts the three loads, and closing the screen sends a final stopScan. After an
 * await the methods test a Guard before they touch members, because the screen may be gone by
 * then. Failures are kept in an exception_ptr and turned into a message after the try block, in
 * one place per action.
 */
#include "features/reader_settings/reader_settings_screen.h"

#include "core/errors.h"
#include "core/rfid_service.h"
#include "core/rfid_tcp_bridge.h"
#include "core/settings_service.h"
#include "features/reader_settings/device_address.h"
#include "features/settings/server_url_screen.h"
#include "ui/ui_services.h"

#include <QCoro/QCoroTimer>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcReaderSettings, "velquin.reader.settings")

using namespace std::chrono_literals;

namespace {

// A value of the reader's power map; a missing key counts as the default.
int powerValue(const QVariantMap &power, const QString &key)
{
    const QVariant value = power.value(key);
    // A key that is present but null also gives the default; a value that is not a number becomes
    // 0 through toInt().
    return value.isValid() && !value.isNull() ? value.toInt() : ReaderSettingsScreen::kDefaultPower;
}

QString rfidMessage(const std::exception_ptr &failure)
{
    // Rethrowing is the way to get the type back out of an exception_ptr. Standard exceptions get
    // the reader's friendly text; anything else falls through to the general one.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return getFriendlyRfidErrorMessage(error);
    } catch (...) {
    }
    return errorText(failure);
}

QCoro::Task<> stopScanQuietly()
{
    // A free coroutine that holds no pointer to the screen, so it can finish after the screen is
    // destroyed. With nobody left to tell, a failure goes to the log.
    try {
        co_await RFIDService::invoke(QStringLiteral("stopScan"));
    } catch (const std::exception &error) {
        qCDebug(lcReaderSettings) << "stopScan on closing failed:" << error.what();
    }
}

} // namespace

ReaderSettingsScreen::ReaderSettingsScreen(QObject *parent) : Screen(parent)
{
    setTitle(QStringLiteral("Settings"));
    // The bridge is shared and can change state without this screen, so its signal is passed on to
    // refresh the bridge properties.
    connect(&RfidTcpBridge::instance(), &RfidTcpBridge::statusChanged, this,
            &ReaderSettingsScreen::bridgeChanged);
    // The reader and push loads run on past the constructor at their first real wait; the address
    // load between them finishes at once.
    loadReaderInfo();
    loadIpAddress();
    checkFcmStatus();
}

ReaderSettingsScreen::~ReaderSettingsScreen()
{
    // Must happen in this destructor: once the base class destructor runs, a virtual call no
    // longer reaches closed() of this class.
    notifyClosed();
}

void ReaderSettingsScreen::closed()
{
    // Sent whether or not a scan is running, which also covers a diagnosis cut short between
    // startScan and stopScan.
    stopScanQuietly();
}

bool ReaderSettingsScreen::bridgeRunning() const
{
    return RfidTcpBridge::isRunning();
}

QString ReaderSettingsScreen::bridgeText() const
{
    if (!bridgeRunning()) return QStringLiteral("Bridge stopped");
    // Built from m_deviceAddress, which is why loadIpAddress() has to emit bridgeChanged as well.
    return QStringLiteral("Listening on %1:%2").arg(m_deviceAddress).arg(RfidTcpBridge::port());
}

void ReaderSettingsScreen::setDiagnosisEpc(const QString &epc)
{
    // An unset value differs from an empty string, so the first write of "" is stored and
    // announced; diagnoseTagTask() treats both as no tag.
    if (m_diagnosisEpc == epc) return;
    m_diagnosisEpc = epc;
    emit diagnosisChanged();
}

void ReaderSettingsScreen::setLoading(bool loading)
{
    // m_loading starts as true, so the opening load emits nothing here and the tab shows as
    // loading from the start.
    if (m_loading == loading) return;
    m_loading = loading;
    emit readerChanged();
}

void ReaderSettingsScreen::setReader(bool connected, const QString &firmware)
{
    m_connected = connected;
    m_firmware = firmware;
    emit readerChanged();
}

void ReaderSettingsScreen::applyPowerMap(const QVariant &reply)
{
    // A reply that is not a map becomes an empty one, and both powers fall back to 30. A map with
    // only readPower 20 gives 20 and 30.
    const QVariantMap power = reply.toMap();
    m_readPower = powerValue(power, QStringLiteral("readPower"));
    m_writePower = powerValue(power, QStringLiteral("writePower"));
    emit powerChanged();
}

void ReaderSettingsScreen::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    emit messageChanged();
}

QCoro::Task<> ReaderSettingsScreen::loadReaderInfoTask()
{
    const Guard guard(this);
    setLoading(true);
    std::exception_ptr failure;
    try {
        const std::optional<QString> stored = co_await SettingsService::getServerUrl();
        if (!guard) co_return;
        // Without a stored address the text shown before stays, which is "-" on a fresh screen.
        if (stored) {
            m_serverUrl = *stored;
            emit serverUrlChanged();
        }
        const QString firmwareMethod = QStringLiteral("getFirmwareVersion");
        const QVariant probe = co_await RFIDService::invoke(firmwareMethod);
        if (!guard) co_return;
        // An answer marks the reader as connected right away, before the slower details arrive; a
        // null answer leaves the flag as it was.
        if (!probe.isNull()) {
            m_connected = true;
            emit readerChanged();
        }
        const QVariant firmware = co_await RFIDService::invoke(firmwareMethod);
        if (!guard) co_return;
        const QString powerMethod = QStringLiteral("getPower");
        const QVariant power = co_await RFIDService::invoke(powerMethod);
        if (!guard) co_return;
        // The firmware and power are applied together after both calls, so a failing getPower
        // leaves the old firmware text too.
        setReader(m_connected, firmware.isNull() ? QStringLiteral("unknown") : firmware.toString());
        applyPowerMap(power);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) co_return;
    if (failure) setMessage(rfidMessage(failure));
    setLoading(false);
}

QCoro::Task<> ReaderSettingsScreen::toggleConnectionTask()
{
    const Guard guard(this);
    setLoading(true);
    std::exception_ptr failure;
    try {
        if (m_connected) {
            co_await RFIDService::invoke(QStringLiteral("disconnect"));
            if (!guard) co_return;
            setReader(false, QStringLiteral("-"));
            setMessage(QStringLiteral("Reader disconnected successfully"));
        } else {
            try {
                co_await RFIDService::invoke(QStringLiteral("connect"));
            } catch (const std::exception &error) {
                // A failed connect does not end the attempt: the firmware query below decides, so
                // a reader that answers anyway counts as connected.
                qCDebug(lcReaderSettings) << "connect failed, asking the reader anyway:" << error.what();
            }
            if (!guard) co_return;
            const QVariant firmware = co_await RFIDService::invoke(QStringLiteral("getFirmwareVersion"));
            if (!guard) co_return;
            const QVariant power = co_await RFIDService::invoke(QStringLiteral("getPower"));
            if (!guard) co_return;
            // A non-null firmware version is the sole test for a connection; the result of connect
            // itself is not used.
            const bool connected = !firmware.isNull();
            setReader(connected, connected ? firmware.toString() : QStringLiteral("unknown"));
            applyPowerMap(power);
            setMessage(connected ? QStringLiteral("Reader connected successfully")
                                 : QStringLiteral("Failed to connect reader"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) co_return;
    if (failure) {
        // Any failure, also one while disconnecting, shows the reader as disconnected but keeps
        // the last firmware text.
        setReader(false, m_firmware);
        setMessage(rfidMessage(failure));
    }
    setLoading(false);
}

QCoro::Task<> ReaderSettingsScreen::setPowerTask(int readPower, int writePower)
{
    const Guard guard(this);
    QVariantMap arguments;
    arguments.insert(QStringLiteral("readPower"), readPower);
    arguments.insert(QStringLiteral("writePower"), writePower);
    std::exception_ptr failure;
    QVariant reply;
    try {
        reply = co_await RFIDService::invoke(QStringLiteral("setPower"), arguments);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) co_return;
    if (failure) {
        setMessage(rfidMessage(failure));
    } else if (reply.typeId() == QMetaType::Bool && reply.toBool()) {
        m_readPower = readPower;
        m_writePower = writePower;
        setMessage(QStringLiteral("Power set to %1 dBm").arg(readPower));
    } else {
        setMessage(QStringLiteral("Failed to set power"));
    }
    emit powerChanged();
}

QCoro::Task<> ReaderSettingsScreen::diagnoseTagTask()
{
    // One diagnosis at a time, since two would share the same scan and the same result fields.
    if (m_diagnosing) co_return;
    const Guard guard(this);
    m_diagnosing = true;
    m_diagnosisEpc.reset();
    m_diagnosisTid.reset();
    m_diagnosisRssi.reset();
    emit diagnosisChanged();
    setMessage(QStringLiteral("Scanning..."));

    std::exception_ptr failure;
    try {
        co_await RFIDService::invoke(QStringLiteral("startScan"));
        if (!guard) co_return;
        // Gives the reader 1.5 seconds to collect tags before the list is read.
        co_await QCoro::sleepFor(1500ms);
        if (!guard) co_return;
        try {
            const QVariant tags = co_await RFIDService::invoke(QStringLiteral("getTagList"));
            if (!guard) co_return;
            const QVariantList list = tags.toList();
            // The first tag listed is taken. An empty list leaves the field alone, so an EPC typed
            // during the scan is still used.
            if (!list.isEmpty()) m_diagnosisEpc = list.first().toString();
        } catch (const std::exception &error) {
            // Swallowed here so that stopScan below still runs; the outer catch would skip it.
            qCDebug(lcReaderSettings) << "getTagList failed and was ignored:" << error.what();
        }
        if (!guard) co_return;
        co_await RFIDService::invoke(QStringLiteral("stopScan"));
        if (!guard) co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) co_return;
    if (failure) {
        m_diagnosing = false;
        emit diagnosisChanged();
        setMessage(rfidMessage(failure));
        co_return;
    }
    // An empty EPC is reset to unset, and the run ends before any read that needs a tag.
    if (!m_diagnosisEpc || m_diagnosisEpc->isEmpty()) {
        m_diagnosisEpc.reset();
        m_diagnosing = false;
        emit diagnosisChanged();
        setMessage(QStringLiteral("No tags found — try again or enter EPC manually"));
        co_return;
    }
    // Shows the EPC already now, while diagnosing is still true and the TID and RSSI are being
    // read.
    emit diagnosisChanged();

    QVariantMap tidRead;
    tidRead.insert(QStringLiteral("epc"), *m_diagnosisEpc);
    tidRead.insert(QStringLiteral("bank"), 2);
    tidRead.insert(QStringLiteral("offset"), 0);
    tidRead.insert(QStringLiteral("len"), 4);
    QString tid;
    try {
        const QVariant words = co_await RFIDService::invoke(QStringLiteral("readTagData"), tidRead);
        // A failed TID read becomes text in its field instead of ending the run: "unavailable" for
        // a null reply, "read error" for an exception.
        tid = words.isNull() ? QStringLiteral("unavailable") : words.toString();
    } catch (const std::exception &error) {
        qCDebug(lcReaderSettings) << "readTagData failed:" << error.what();
        tid = QStringLiteral("read error");
    }
    if (!guard) co_return;
    m_diagnosisTid = tid;
    try {
        const QVariant rssi = co_await RFIDService::invoke(QStringLiteral("getTagRssi"));
        // A null or failed reading leaves the RSSI unset, and the diagnosis still completes.
        if (guard && !rssi.isNull()) m_diagnosisRssi = rssi.toInt();
    } catch (const std::exception &error) {
        qCDebug(lcReaderSettings) << "getTagRssi failed and was ignored:" << error.what();
    }
    if (!guard) co_return;
    m_diagnosing = false;
    emit diagnosisChanged();
    setMessage(QStringLiteral("Diagnostics complete"));
}

void ReaderSettingsScreen::loadIpAddress()
{
    m_deviceAddress = DeviceAddress::describe();
    emit deviceAddressChanged();
    emit bridgeChanged();
}

QCoro::Task<> ReaderSettingsScreen::setBridgeEnabledTask(bool on)
{
    // Refuses a second tap while a start or stop is under way, so the two cannot overlap.
    if (m_bridgeBusy) co_return;
    const Guard guard(this);
    m_bridgeBusy = true;
    emit bridgeChanged();
    std::exception_ptr failure;
    try {
        if (on)
            co_await RfidTcpBridge::start();
        else
            co_await RfidTcpBridge::stop();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) co_return;
    m_bridgeBusy = false;
    // The switch reads its state from the bridge itself, so after a failure it shows what is
    // really running, not what was asked for.
    emit bridgeChanged();
    if (failure)
        UiServices::instance().showMessage(QStringLiteral("Bridge Error: ") + errorText(failure),
                                           Tone::Error);
}

QCoro::Task<> ReaderSettingsScreen::editServerTask()
{
    const Guard guard(this);
    auto *page = new ServerUrlScreen;
    co_await UiServices::instance().push(page);
    if (!guard) co_return;
    // Reloads everything, because the page may have stored another address; the reader is queried
    // again along with it.
    co_await loadReaderInfoTask();
}
