#pragma once

#include "core/database.h"
#include "core/rfid_service.h"
#include "features/scan/scan_screen.h"
#include "platform/simulated_reader.h"
#include "support/app_sandbox.h"
#include "support/fake_haptics.h"
#include "support/fake_ui_services.h"
#include "support/test_locations.h"
#include "ui/read_feedback.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QTest>
#include <memory>

// The scan tab's tests: the shared locations and assets of room s1, the fake UI services, the simulated
// reader, the recording vibrator and a read-feedback clock the test moves on.
namespace ScanTestData {

using TestLocations::asset;

// A 24-digit tag of room s1 numbered n.
inline QString tag(int n)
{
    return QStringLiteral("0001200000050004%1").arg(n, 8, 10, QLatin1Char('0'));
}

inline QString hyphenated(int n)
{
    return QStringLiteral("0001-2000-0005-0004-%1").arg(n, 8, 10, QLatin1Char('0'));
}

// Another organisation's SGTIN-96 tag and its label.
inline const QString kForeignTag = QStringLiteral("3074257BF7194E4000001A85");
inline const QString kForeignLabel =
    QStringLiteral("SGTIN: company prefix 0614141, item 812345, serial 6789");

inline void addAssets(const QList<QVariantMap> &rows)
{
    AppDatabase::instance().bulkInsert("assets", rows);
}

struct ScanRig {
    std::unique_ptr<FakeUiServices> ui = std::make_unique<FakeUiServices>();
    std::shared_ptr<SimulatedReader> reader = std::make_shared<SimulatedReader>();
    HapticsScope haptics;
    qint64 clockMs = 1000;
    QPointer<ScanScreen> screen;
    std::unique_ptr<QAbstractItemModelTester> tester;

    ScanRig()
    {
        ReaderChannel::install(reader);
        ReadFeedback::setClock([this] { return clockMs; });
    }
    ~ScanRig()
    {
        tester.reset();
        delete screen.data();
        ReadFeedback::setClock({});
        ReaderChannel::install(nullptr);
        ui.reset();
    }

    // A new tab, its connect call answered.
    ScanScreen *open()
    {
        screen = new ScanScreen;
        tester = std::make_unique<QAbstractItemModelTester>(
            screen->tags(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        [this] { QTRY_VERIFY(!screen->connecting()); }();
        return screen;
    }

    void read(const QString &epc) { emit reader->tagRead(epc); }

    // The list once every read so far has reached it, names looked up.
    QStringList titles() const
    {
        screen->flushPendingReads();
        screen->finishLookups();
        QStringList result;
        for (int row = 0; row < screen->tags()->rowCount(); ++row)
            result.append(screen->tags()->titleAt(row));
        return result;
    }
};

inline std::unique_ptr<ScanRig> freshScan(AppSandbox &sandbox)
{
    RFIDService::initialize();
    sandbox.reset();
    TestLocations::addLocations();
    return std::make_unique<ScanRig>();
}

} // namespace ScanTestData
