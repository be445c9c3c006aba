#pragma once

#include "core/database.h"
#include "core/errors.h"
#include "core/rfid_service.h"
#include "core/settings_service.h"
#include "core/tag_commissioning.h"
#include "core/time_util.h"
#include "platform/simulated_reader.h"
#include "support/app_sandbox.h"
#include "support/await_task.h"
#include "support/fake_ui_services.h"
#include "support/test_locations.h"
#include "ui/screen_action.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QTest>
#include <QVariantMap>
#include <chrono>
#include <memory>

// The tag screens' register and reader: assets of room s1 with server-issued codes, a simulated reader
// with one blank tag in range, and short write and read-back waits.
namespace TagTestData {

using namespace std::chrono_literals;
using TestLocations::asset;

inline const QString kNotDetected =
    QStringLiteral("RFID reader hardware not detected on this device. This feature requires a compatible "
                   "handheld UHF RFID terminal.");
inline const QString kNotConnected =
    QStringLiteral("RFID reader is not connected or initialized. Please ensure the reader hardware is turned "
                   "on and connected.");
inline const QString kBlankTag = QStringLiteral("E28011700000000000000001");

// A 24-digit code of room s1 numbered n.
inline QString code(int n)
{
    return QStringLiteral("0001200000050004%1").arg(n, 8, 10, QLatin1Char('0'));
}

inline void addAssets(const QList<QVariantMap> &rows)
{
    AppDatabase::instance().bulkInsert("assets", rows);
}

// The queued "tag" rows in the order they were written.
inline QList<QVariantMap> tagRecords()
{
    return AppDatabase::instance().query("SELECT * FROM offline_sweeps WHERE id LIKE 'tag-%' ORDER BY rowid");
}

inline QStringList recordedAssets()
{
    QStringList ids;
    for (const QVariantMap &row : tagRecords())
        ids << row.value("asset_id").toString();
    return ids;
}

inline QSet<QString> confirmedIds()
{
    return awaitTask(SettingsService::getConfirmedTagIds()).get();
}

inline void confirm(const QString &id)
{
    QVERIFY(runToEnd(SettingsService::confirmTag(id)));
}

inline QString statusOf(const QString &assetId)
{
    const auto row = AppDatabase::instance().queryOne("SELECT status FROM assets WHERE id = ?", {assetId});
    return row ? row->value("status").toString() : QString();
}

inline QStringList idsOf(const QList<AssetRow> &rows)
{
    QStringList ids;
    for (const AssetRow &row : rows)
        ids << AssetRegister::assetId(row);
    return ids;
}

// Runs the screen's action to its end.
[[nodiscard]] inline bool finish(const ScreenAction &action)
{
    return runToEnd(action.finished());
}

// How the reader answers the writes of a test case.
enum class ReaderCase { Ok, Refused, NoAnswer, NullReply, WriteError, ConnectFails, NoReader };

// Sets the reader up for the case; the reader starts disconnected so that the sequence connects.
inline void arrange(const std::shared_ptr<SimulatedReader> &reader, ReaderCase readerCase)
{
    switch (readerCase) {
    case ReaderCase::Ok:
        break;
    case ReaderCase::Refused:
        reader->setWriteReply(QStringLiteral("Tag locked"));
        break;
    case ReaderCase::NoAnswer:
        reader->setWriteReply(std::nullopt);
        break;
    case ReaderCase::NullReply:
        reader->setReply("writeEpc", QVariant());
        break;
    case ReaderCase::WriteError:
        reader->setFailure("writeEpc", PlatformException("WRITE_ERROR", "Antenna fault"));
        break;
    case ReaderCase::ConnectFails:
        reader->setConnectFailure(PlatformException("CONNECT", "Reader unavailable"));
        break;
    case ReaderCase::NoReader:
        ReaderChannel::install(nullptr);
        break;
    }
}

struct Rig {
    std::unique_ptr<FakeUiServices> ui = std::make_unique<FakeUiServices>();
    std::shared_ptr<SimulatedReader> reader = std::make_shared<SimulatedReader>();

    Rig()
    {
        RFIDService::setWriteTimeout(150ms);
        RFIDService::setConnectSettleDelay(1ms);
        TagCommissioning::setReadBackWindow(30ms);
        reader->setRoundInterval(5);
        reader->addTag(kBlankTag, -40);
        ReaderChannel::install(reader);
        TestLocations::addLocations();
    }
    ~Rig()
    {
        ReaderChannel::install(nullptr);
        ui.reset();
    }
};

} // namespace TagTestData
