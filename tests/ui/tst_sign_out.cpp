// Logout from the home screen: the question about unsent records, "Sync now" first, and a stored login
// that will not go.
#include "core/database.h"
#include "core/outbox_count.h"
#include "core/settings_service.h"
#include "features/home/velquin_home.h"
#include "platform/reader_channel.h"
#include "platform/secure_storage.h"
#include "platform/simulated_reader.h"
#include "providers/app_state.h"
#include "support/app_sandbox.h"
#include "support/await_task.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_ui_services.h"
#include "support/home_rig.h"
#include "support/test_http_server.h"

#include <QJsonObject>
#include <QTest>
#include <memory>

namespace {

// A keychain that refuses the first removals, as a locked or busy one does.
class FlakyStorage : public SecureStorage {
public:
    // The number of remove() calls that will throw, counted over all keys together.
    explicit FlakyStorage(int failures) : m_failures(failures) {}
    // Includes the refused calls, so a test can tell how often removal was tried.
    int removeCalls = 0;

    // An unknown key gives std::nullopt instead of an empty string, so has_value() on a stored
    // setting tells whether it is there.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_return m_values.contains(key) ? std::optional<QString>(m_values.value(key)) : std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        m_values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        ++removeCalls;
        // The counter drops on every call, and a refused call leaves the value in place. With
        // failures = 1 the first call sees 1 and throws; the second sees 0 and removes the key.
        if (m_failures-- > 0)
            throw PlatformException(QStringLiteral("keychain_locked"), QStringLiteral("locked"));
        m_values.remove(key);
        co_return;
    }

private:
    int m_failures;
    QHash<QString, QString> m_values;
};

} // namespace

class TestSignOut : public QObject {
    Q_OBJECT

    HomeRig m_rig;

private slots:
    void init() { m_rig.setUp(); }

    void cleanup() { m_rig.tearDown(); }

    // The answers are indexes into the option list checked below: 1 is "Logout anyway", 2 is
    // "Cancel". An invalid QVariant stands for a dialog closed without a choice and has to act
    // like "Cancel".
    void logoutAsksAboutUnsentRecords_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("logout anyway") << QVariant(1) << true;
        QTest::newRow("cancel") << QVariant(2) << false;
        QTest::newRow("dismissed") << QVariant() << false;
    }

    // Two records and one work-order change wait; "Logout anyway" leaves them queued, unsent.
    void logoutAsksAboutUnsentRecords()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, signedOut);
        m_rig.signIn();
        queueUnsent();
        VelquinHome home;
        // Prepared before logout(), because the question is asked while logout() is running.
        m_rig.ui->answerNext(answer);
        QVERIFY(runToEnd(home.logout()));

        QCOMPARE(m_rig.ui->dialogs().size(), 1);
        const FakeUiServices::DialogCall &asked = m_rig.ui->dialogs().first();
        QCOMPARE(asked.kind, QStringLiteral("choose"));
        // The title adds up both queues: two sweeps and one work-order change make 3.
        QCOMPARE(asked.args.value("title").toString(),
                 QStringLiteral("3 records have not reached the server yet"));
        QCOMPARE(asked.args.value("options").toStringList(),
                 (QStringList{"Sync now", "Logout anyway", "Cancel"}));
        QCOMPARE(AppState::instance().isAuthenticated(), !signedOut);
        QCOMPARE(awaitTask(SettingsService::getToken()).get().has_value(), !signedOut);
        QCOMPARE(m_rig.ui->replacedRoutes(), signedOut ? QStringList{"/login"} : QStringList{});
        // No row may send anything: neither signing out nor staying signed in contacts the server.
        QCOMPARE(m_rig.server->requestCount(), 0);
        QCOMPARE(Outbox::unsentCount(), 3);
        QVERIFY(!home.signingOut());
    }

    void syncNowBeforeLogout_data()
    {
        QTest::addColumn<int>("uploadStatus");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("the server takes them") << 200 << true;
        QTest::newRow("the server refuses them") << 500 << false;
    }

    // "Sync now" pushes the queues; only an empty outbox lets the user go, else they stay and are told.
    void syncNowBeforeLogout()
    {
        QFETCH(int, uploadStatus);
        QFETCH(bool, signedOut);
        m_rig.signIn();
        queueUnsent();
        // Only the reply to the sweep upload differs between the rows; the work-order update is
        // accepted in both.
        m_rig.server->on("POST", "/api/sync/mobile-upload",
                         ScriptedResponse::json(QJsonObject{{"success", uploadStatus == 200}}, uploadStatus));
        m_rig.server->on("POST", "/api/work-orders/update-status",
                         ScriptedResponse::json(QJsonObject{{"success", true}}));
        VelquinHome home;
        // Index 0 is "Sync now".
        m_rig.ui->answerNext(0);
        QVERIFY(runToEnd(home.logout()));

        // Each queue is sent exactly once. A refused sweep upload must neither be repeated here
        // nor keep the work-order change from going out.
        QCOMPARE(m_rig.requestsTo("/api/sync/mobile-upload"), 1);
        QCOMPARE(m_rig.requestsTo("/api/work-orders/update-status"), 1);
        // With a 500 the work-order change still leaves the outbox and the two sweeps stay: 3 - 1
        // = 2, the number the error message has to name.
        QCOMPARE(Outbox::unsentCount(), signedOut ? 0 : 2);
        QCOMPARE(AppState::instance().isAuthenticated(), !signedOut);
        QCOMPARE(m_rig.ui->replacedRoutes(), signedOut ? QStringList{"/login"} : QStringList{});
        if (!signedOut) {
            QCOMPARE(m_rig.ui->lastMessage().tone, Tone::Error);
            QVERIFY2(m_rig.ui->lastMessage().text.startsWith("2 records still not sent"),
                     qPrintable(m_rig.ui->lastMessage().text));
            QVERIFY(m_rig.ui->lastMessage().text.contains("still signed in"));
        }
    }

    // logout() tries the removal twice. A single refusal is made good by the second attempt; two
    // refusals use up both.
    void logoutRetriesClearingTheLogin_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("fails once") << 1 << true;
        QTest::newRow("fails twice") << 2 << false;
    }

    // A login that stays stored would sign the user back in on the next start: then they stay signed in.
    void logoutRetriesClearingTheLogin()
    {
        QFETCH(int, failures);
        QFETCH(bool, signedOut);
        auto storage = std::make_shared<FlakyStorage>(failures);
        // Installed before signing in, so that the token is written to this storage and logout()
        // runs into its refusals.
        SecureStorage::install(storage);
        m_rig.signIn();
        VelquinHome home;
        // Nothing is queued here, so no question about unsent records is expected and no answer is
        // prepared.
        QVERIFY(runToEnd(home.logout()));

        // Two in both rows: one refusal and one success, or two refusals. It also means that each
        // attempt removes a single key, so a further key in secure storage would change this
        // number.
        QCOMPARE(storage->removeCalls, 2);
        QCOMPARE(AppState::instance().isAuthenticated(), !signedOut);
        QCOMPARE(awaitTask(SettingsService::getToken()).get().has_value(), !signedOut);
        QCOMPARE(m_rig.ui->replacedRoutes(), signedOut ? QStringList{"/login"} : QStringList{});
        if (!signedOut) {
            QCOMPARE(m_rig.ui->lastMessage().tone, Tone::Error);
            QVERIFY(m_rig.ui->lastMessage().text.startsWith("Logout failed"));
        }
    }

private:
    // Fills the two queues that Outbox::unsentCount() adds up: sweeps with synced = 0 and pending
    // work-order changes. The closing check makes sure that the tests start from 3, since their
    // later counts are worked out from it.
    void queueUnsent()
    {
        AppDatabase &db = AppDatabase::instance();
        // The ids become rfid-a-1 and rfid-a-2, so the two rows differ in both id and asset.
        for (const char *asset : {"a-1", "a-2"})
            db.execute(
                "INSERT INTO offline_sweeps (id, asset_id, scanned_at, rfid_tag, space_id, scanned_by, "
                "synced, created_at) VALUES (?, ?, '2026-12-15T09:00:00.000', 'E200', 's1', 'u-1', 0, "
                "'2026-12-15T09:00:00.000')",
                {QStringLiteral("rfid-") + asset, asset});
        db.execute("INSERT INTO pending_wo_updates (id, work_order_id, new_status, created_at) "
                   "VALUES ('wo-1', 'wo-a', 'Done', '2026-12-15T09:00:00.000')");
        QCOMPARE(Outbox::unsentCount(), 3);
    }
};

QTEST_MAIN(TestSignOut)
#include "tst_sign_out.moc"
