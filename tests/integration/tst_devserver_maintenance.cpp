// Maintenance checks arriving with the device's queued records: their notes and items are kept, other
// records are taken as before, and a malformed checklist refuses the upload as a whole.
#include "server.h"
#include "test_client.h"

#include <QJsonArray>
#include <QStandardPaths>
#include <QtTest>

using namespace TestClient;

namespace {

const QString kPassword = QStringLiteral("maintenance password 2");

// Builds one queued record as the device uploads it. Id, tag and space are copied from the asset
// so that they agree with the register. It has no notes or checklist; a test that wants a
// maintenance check inserts them.
QJsonObject record(const QJsonObject &asset, const QString &status)
{
    return {{"asset_id", asset.value("id")},
            {"scanned_at", "2026-03-04T09:30:15.250"},
            {"rfid_tag", asset.value("rfid_tag")},
            {"qr_code", QJsonValue::Null},
            {"status", status},
            {"space_id", asset.value("space_id")},
            {"scanned_by", "user-7"},
            {"photo_url", QJsonValue::Null},
            {"unassign_tag", false}};
}

} // namespace

// Both tests work on one server and one register, so they use different assets (3 and 4, then 5)
// and compare log sizes with a count taken beforehand.
class TestDevServerMaintenance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Sends standard paths to Qt's test locations, so the run stays away from the user's own
        // files. It has to come before the server starts.
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        QVERIFY2(m_server.start(demoOptions("maintenance-seed", kPassword, 40), {"technician"}, &error),
                 qPrintable(error));
        // A snapshot from before any upload: later status changes in the store do not show up in
        // it. The tests take ids, tags and spaces from here.
        m_assets = m_server->store().records(Collection::Assets);
    }

    void cleanupTestCase() { m_server.stop(); }

    void checkDetailsAreKept()
    {
        const QJsonArray checklist{
            QJsonObject{{"item", "All connections secure and tight"}, {"passed", true}},
            QJsonObject{{"item", "Clean and free of debris"}, {"passed", false}}};
        QJsonObject check = record(m_assets.at(3), "Issues Found");
        check.insert("photo_url", "/uploads/maintenance/3.jpg");
        check.insert("notes", "Dust in the vents");
        check.insert("checklist", checklist);
        // Has no notes or checklist, so it must count as an ordinary record: the reply counts 2
        // taken, yet the maintenance log grows by just 1.
        const QJsonObject plain = record(m_assets.at(4), "Operational");
        const qsizetype before = m_server->store().received("maintenance-check").size();

        const Reply reply = m_server.post("technician", "/api/sync/mobile-upload", QJsonArray{check, plain});
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json().value("count").toInt(), 2);

        const QList<LogEntry> kept = m_server->store().received("maintenance-check");
        QCOMPARE(kept.size(), before + 1);
        const QJsonObject stored = kept.last().body.toObject();
        QCOMPARE(stored.value("asset_id"), m_assets.at(3).value("id"));
        QCOMPARE(stored.value("status").toString(), QString("Issues Found"));
        QCOMPARE(stored.value("notes").toString(), QString("Dust in the vents"));
        QCOMPARE(stored.value("checklist").toArray(), checklist);
        QCOMPARE(stored.value("photo_url").toString(), QString("/uploads/maintenance/3.jpg"));
        // The entry is tied to the signed-in account, not to the "scanned_by" text that came with
        // the record.
        QCOMPARE(kept.last().userId, m_server.userId("technician"));
        // Besides being logged, the check must change the asset itself: its status in the register
        // becomes the one reported.
        QCOMPARE(m_server->store()
                     .record(Collection::Assets, m_assets.at(3).value("id").toString())
                     ->value("status"),
                 QJsonValue("Issues Found"));
    }

    // Each row breaks a different rule: the checklist must be an array, an item needs its "item"
    // text, and "passed" must be a boolean, so "yes" is refused.
    void malformedChecklistIsRefused_data()
    {
        QTest::addColumn<QJsonValue>("checklist");
        QTest::newRow("not a list") << QJsonValue("all fine");
        QTest::newRow("item without text") << QJsonValue(QJsonArray{QJsonObject{{"passed", true}}});
        QTest::newRow("passed as text")
            << QJsonValue(QJsonArray{QJsonObject{{"item", "x"}, {"passed", "yes"}}});
    }

    void malformedChecklistIsRefused()
    {
        QFETCH(QJsonValue, checklist);
        QJsonObject check = record(m_assets.at(5), "Passed");
        check.insert("checklist", checklist);
        // The upload log is counted as well as the status, because a 400 alone would not show that
        // nothing had been kept.
        const qsizetype uploads = m_server->store().received("mobile-upload").size();
        const Reply reply = m_server.post("technician", "/api/sync/mobile-upload", QJsonArray{check});
        QCOMPARE(reply.status, 400);
        QVERIFY(reply.error().contains("checklist"));
        QCOMPARE(m_server->store().received("mobile-upload").size(), uploads);
    }

private:
    ServerFixture m_server;
    QList<QJsonObject> m_assets;
};

// Runs with a plain QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDevServerMaintenance)
#include "tst_devserver_maintenance.moc"
