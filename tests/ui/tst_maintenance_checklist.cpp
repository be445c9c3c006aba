// The maintenance checklist: what a submission queues (row, notes and items together), the evidence
// photo's upload and its failures, a database that refuses the row, and the page as a person sees it.
#include "core/api_client.h"
#include "core/database.h"
#include "core/pm_checks.h"
#include "core/settings_service.h"
#include "core/sync_push.h"
#include "core/time_util.h"
#include "core/upload_service.h"
#include "features/checklist/maintenance_checklist_screen.h"
#include "providers/app_state.h"
#include "support/app_sandbox.h"
#include "support/fake_ui_services.h"
#include "support/page_harness.h"
#include "support/test_http_server.h"
#include "support/test_locations.h"
#include "ui/photo_picker.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using TestLocations::asset;

namespace {

// Every test runs at this one instant, in local time because no zone is given. The queue id and
// both stored timestamps derive from it, which is why they can be compared exactly instead of
// within a tolerance.
const QDateTime kNow(QDate(2026, 3, 4), QTime(9, 30, 15, 250));

// The session goes into two places, the stored settings and AppState, and both get the same
// values. The id user-7 comes back later as scanned_by on the queued row.
void signIn(const QString &serverUrl)
{
    const QString token = "tok", id = "user-7", name = "jo", role = "technician";
    const QStringList roles{role};
    QVERIFY(runToEnd(SettingsService::setServerUrl(serverUrl)));
    QVERIFY(runToEnd(SettingsService::setToken(token)));
    QVERIFY(runToEnd(SettingsService::saveUser(id, name, role, roles)));
    AppState::instance().setServerUrl(serverUrl);
    AppState::instance().setAuthState(AuthState::authenticated(token, id, name, role, roles));
}

// There is no filter on synced, so records already sent are returned too. Ordering by rowid gives
// them in the order they were inserted.
QList<QVariantMap> queued()
{
    return AppDatabase::instance().query("SELECT * FROM offline_sweeps ORDER BY rowid");
}

// Read separately from the queue, so that a test can tell a check stored whole from one stored in
// part or not at all.
QList<QVariantMap> details()
{
    return AppDatabase::instance().query("SELECT * FROM pm_check_details ORDER BY rowid");
}

// The picture lives inside the caller's temporary directory and is deleted with it, so that
// directory has to stay in scope until the upload has read the file.
QString jpeg(const QTemporaryDir &dir, const QString &name)
{
    const QString file = dir.filePath(name);
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.save(file, "JPEG");
    return file;
}

} // namespace

// QtTest runs init() and cleanup() around each test and around each row of a data-driven one, so
// every case gets its own server, fake UI and screen. Most tests call the screen's methods
// directly, wait for the returned action with runToEnd, then compare the two tables, the server's
// recorded requests and the last message. Only pageShowsTheCheck works through the loaded page.
class TestMaintenanceChecklist : public QObject {
    Q_OBJECT

private slots:
    // The order matters. The sandbox is reset before anything is stored, the server has to exist
    // before signIn() can use its address, and the asset has to be in the database before row()
    // reads it for the screen.
    void init()
    {
        m_sandbox.reset();
        // With the clock stopped, every test asks for an id at the same millisecond. Resetting the
        // generator first is what lets a test expect "pm-" plus exactly that millisecond.
        TimeUtil::resetQueueIdsForTesting();
        TimeUtil::setClock([] { return kNow; });
        TestLocations::addLocations();
        // The tag and the space of this asset are what the queued row must repeat, as rfid_tag
        // E200AA and space_id s1.
        AppDatabase::instance().bulkInsert("assets", {asset("a1", "E200AA", {{"name", "Chiller 2"}})});
        m_ui = std::make_unique<FakeUiServices>();
        m_server = std::make_unique<TestHttpServer>();
        signIn(m_server->baseUrl());
        // The QPointer turns null if something else deletes the screen first, so cleanup() can
        // delete it in either case: deleting null does nothing.
        m_screen = new MaintenanceChecklistScreen(row());
    }

    // The screen goes first, while the fake UI and the server it works with still exist. The
    // remaining calls put back process-wide settings, which would otherwise carry over into the
    // next test.
    void cleanup()
    {
        delete m_screen.data();
        m_ui.reset();
        m_server.reset();
        // One test installs a chooser that holds a reference to a local variable. That variable is
        // gone by now, so the chooser must not stay installed.
        PhotoPicker::setChooserForTesting({});
        UploadService::resetReplyLimit();
        AppState::instance().setServerUrl(std::nullopt);
        AppState::instance().setAuthState({});
        TimeUtil::setClock({});
    }

    void titleAndChecklist_data()
    {
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("named") << QVariant("Chiller 2") << "PM Check: Chiller 2";
        // An empty QVariant plays the part of an asset stored without a name; the title then falls
        // back to the word Asset.
        QTest::newRow("no name") << QVariant() << "PM Check: Asset";
    }

    // Works on a second screen built from a changed copy of the record, so neither the database
    // nor the screen made by init() is touched.
    void titleAndChecklist()
    {
        QFETCH(QVariant, name);
        QFETCH(QString, title);
        QVariantMap record = row();
        record.insert("name", name);
        MaintenanceChecklistScreen screen(record);
        QCOMPARE(screen.title(), title);
        QCOMPARE(screen.checklist().size(), 7);
        QCOMPARE(screen.checklist().first().toMap().value("text").toString(),
                 QString("Visual inspection — no damage or corrosion"));
        QCOMPARE(screen.checklist().last().toMap().value("text").toString(),
                 QString("Temperature / pressure within range"));
        // Nothing is ticked at the start, so an item nobody looked at counts as failed, not as
        // passed.
        for (const QVariant &item : screen.checklist())
            QVERIFY(!item.toMap().value("passed").toBool());
    }

    // The status is Passed only when all seven are ticked. Otherwise the message gives seven minus
    // the ticked ones: the last row ticks six and leaves out index 4, so 7 - 6 = 1, and the
    // wording stays plural even then.
    void submissionQueuesTheCheckWithItsDetails_data()
    {
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("tone");
        QTest::newRow("nothing ticked") << QList<int>{} << "Issues Found"
                                        << "7 items need attention" << int(Tone::Warning);
        QTest::newRow("all seven") << QList<int>{0, 1, 2, 3, 4, 5, 6} << "Passed"
                                   << "PM check passed — all items OK" << int(Tone::Success);
        QTest::newRow("one left out") << QList<int>{0, 1, 2, 3, 5, 6} << "Issues Found"
                                      << "1 items need attention" << int(Tone::Warning);
    }

    void submissionQueuesTheCheckWithItsDetails()
    {
        QFETCH(QList<int>, ticked);
        QFETCH(QString, status);
        QFETCH(QString, message);
        QFETCH(int, tone);
        for (int index : ticked)
            m_screen->setPassed(index, true);
        // Item 3 is ticked in every row and then given its final value. With nothing ticked it
        // goes on and off again; in the other rows it is set to true repeatedly, which shows that
        // setPassed() stores the value it is given and does not toggle.
        m_screen->setPassed(3, true);
        m_screen->setPassed(3, ticked.contains(3)); // unticking counts as much as ticking
        m_screen->setNotes("Filter clogged; replace next visit");

        // Waiting for the action to finish makes the tables, the message and the busy flag final
        // before they are read.
        QVERIFY(runToEnd(m_screen->submit().finished()));

        const QList<QVariantMap> rows = queued();
        QCOMPARE(rows.size(), 1);
        const QVariantMap row = rows.first();
        QCOMPARE(row.value("id").toString(), "pm-" + QString::number(kNow.toMSecsSinceEpoch()));
        QCOMPARE(row.value("asset_id").toString(), QString("a1"));
        QCOMPARE(row.value("scanned_at").toString(), TimeUtil::isoLocal(kNow));
        QCOMPARE(row.value("created_at").toString(), TimeUtil::isoLocal(kNow));
        QCOMPARE(row.value("rfid_tag").toString(), QString("E200AA"));
        QCOMPARE(row.value("space_id").toString(), QString("s1"));
        QCOMPARE(row.value("scanned_by").toString(), QString("user-7"));
        QCOMPARE(row.value("status").toString(), status);
        QVERIFY(row.value("photo_url").isNull()); // no photo: no upload and a null URL
        QCOMPARE(row.value("synced").toInt(), 0);
        // Submitting without a photo is purely local. The record reaches the server later, through
        // SyncPush, as uploadCarriesTheDetails() shows.
        QCOMPARE(m_server->requestCount(), 0);

        const QList<QVariantMap> kept = details();
        QCOMPARE(kept.size(), 1);
        // queue_id is the link between the two tables: it holds the id of the queued row that the
        // notes and items belong to.
        QCOMPARE(kept.first().value("queue_id"), row.value("id"));
        QCOMPARE(kept.first().value("notes").toString(), QString("Filter clogged; replace next visit"));
        // The items are stored as JSON text. Parsing them keeps the test independent of spacing
        // and member order, while the loop still checks that each item sits at its own index.
        const QList<PmCheckItem> items = PmChecks::fromJson(kept.first().value("checklist").toString());
        QCOMPARE(items.size(), 7);
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(items[i].item, PmChecks::items()[i]);
            QCOMPARE(items[i].passed, ticked.contains(i));
        }

        QCOMPARE(m_ui->lastMessage().text, message);
        QCOMPARE(int(m_ui->lastMessage().tone), tone);
        QCOMPARE(m_ui->lastMessage().durationMs, 3000);
        QVERIFY(!m_screen->busy());
        QCOMPARE(m_ui->pops().size(), 1); // the screen closed itself
    }

    // The check's notes and items go with its record; other records are sent without the two members.
    void uploadCarriesTheDetails()
    {
        m_server->on("POST", "/api/sync/mobile-upload",
                     ScriptedResponse::json(QJsonObject{{"success", true}}));
        // A plain status record with no row in pm_check_details. It is in the queue before the
        // check is submitted, and is expected at index 0 of the upload with the check at index 1.
        AppDatabase::instance().execute(
            "INSERT INTO offline_sweeps (id, asset_id, scanned_at, rfid_tag, status, space_id, scanned_by, "
            "created_at) VALUES ('status-1-a1', 'a1', 'now', 'E200AA', 'Operational', 's1', 'user-7', "
            "'now')");
        m_screen->setPassed(6, true);
        m_screen->setNotes("Gauge reads high");
        QVERIFY(runToEnd(m_screen->submit().finished()));

        ApiClient client(m_server->baseUrl(), QString("tok"));
        QVERIFY(runToEnd(SyncPush::pushRecords(client)));
        // Both records travel in one request as a single JSON array, so the last request holds the
        // whole queue.
        const QJsonArray sent = m_server->lastRequest().json().toArray();
        QCOMPARE(sent.size(), 2);
        const QJsonObject plain = sent.at(0).toObject(), check = sent.at(1).toObject();
        QVERIFY(!plain.contains("notes"));
        QVERIFY(!plain.contains("checklist"));
        // QJsonObject returns its keys sorted, so this list has to be alphabetical. photo_url and
        // qr_code are present although the INSERT left them out, whereas id and created_at are not
        // sent.
        QCOMPARE(plain.keys(), (QStringList{"asset_id", "photo_url", "qr_code", "rfid_tag", "scanned_at",
                                            "scanned_by", "space_id", "status", "unassign_tag"}));
        QCOMPARE(check.value("notes").toString(), QString("Gauge reads high"));
        const QJsonArray items = check.value("checklist").toArray();
        QCOMPARE(items.size(), 7);
        QCOMPARE(items.at(6).toObject(),
                 (QJsonObject{{"item", "Temperature / pressure within range"}, {"passed", true}}));
        // Comparing with a JSON false is stricter than toBool(), which would also return false if
        // the member were absent.
        QCOMPARE(items.at(0).toObject().value("passed"), QJsonValue(false));
        // The success reply marks the whole batch as synced, the plain record as well as the
        // check.
        QCOMPARE(AppDatabase::instance()
                     .queryOne("SELECT COUNT(*) AS n FROM offline_sweeps WHERE synced = 0")
                     ->value("n")
                     .toInt(),
                 0);
    }

    // Picks a photo, replaces it, cancels a third attempt and then submits. Only the picture held
    // at that moment may be sent, and the address in the reply has to end up on the queued row.
    void evidencePhotoIsUploadedFirst()
    {
        QTemporaryDir dir;
        const QString first = jpeg(dir, "first.jpg"), second = jpeg(dir, "second.jpg");
        m_server->on("POST", "/api/uploads",
                     ScriptedResponse::json(QJsonObject{{"url", "/uploads/maintenance/7.jpg"}}));
        QString next = first;
        // The chooser reads next through a reference, so the test changes its answer by assigning
        // to the variable. An empty path becomes nullopt, which stands for a cancelled choice.
        PhotoPicker::setChooserForTesting([&next]() -> std::optional<QString> {
            if (next.isEmpty()) return std::nullopt;
            return next;
        });
        QVERIFY(runToEnd(m_screen->takePhoto().finished()));
        QCOMPARE(m_screen->photoSource(), QUrl::fromLocalFile(first));
        next = second;
        QVERIFY(runToEnd(m_screen->takePhoto().finished())); // a retake replaces it
        next.clear();
        QVERIFY(runToEnd(m_screen->takePhoto().finished())); // a cancelled one keeps it
        QVERIFY(m_screen->hasPhoto());
        QCOMPARE(m_screen->photoSource(), QUrl::fromLocalFile(second));

        QVERIFY(runToEnd(m_screen->submit().finished()));
        // Two pictures were chosen but one request was made: a photo is sent on submission, not
        // when it is taken.
        QCOMPARE(m_server->requestCount(), 1);
        const RecordedRequest upload = m_server->lastRequest();
        QCOMPARE(upload.path, QString("/api/uploads"));
        QCOMPARE(upload.fields.value("subdir"), QString("maintenance"));
        QCOMPARE(upload.files.first().filename, QString("second.jpg"));
        QCOMPARE(queued().first().value("photo_url").toString(), QString("/uploads/maintenance/7.jpg"));
    }

    // The expected texts are compared as prefixes, so the malformed case can stop at the
    // exception's name and leave out whatever detail follows it.
    void failedUploadStoresNothing_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("error");
        QTest::newRow("server refuses") << "refuses"
                                        << "Failed to upload evidence photo: Exception: disk full";
        QTest::newRow("server times out") << "times out"
                                          << "Failed to upload evidence photo: Exception: Upload timed out";
        QTest::newRow("malformed JSON") << "malformed"
                                        << "Failed to upload evidence photo: FormatException";
    }

    // All three cases take the same steps and differ only in how the server is scripted, so the
    // checks at the end hold for every kind of upload failure.
    void failedUploadStoresNothing()
    {
        QFETCH(QString, failure);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString file = jpeg(dir, "evidence.jpg");
        PhotoPicker::setChooserForTesting([file] { return std::optional<QString>(file); });
        if (failure == "refuses") {
            m_server->on("POST", "/api/uploads",
                         ScriptedResponse::json(QJsonObject{{"error", "disk full"}}, 500));
        } else if (failure == "times out") {
            // The client gives up after 200 ms while the reply is held back for 3 s. That reply is
            // a valid one, so only the time limit can make the upload fail. cleanup() restores the
            // limit.
            UploadService::setReplyLimit(200ms);
            ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"url", "/late.jpg"}});
            slow.delayBeforeHead = 3s;
            m_server->on("POST", "/api/uploads", slow);
        } else {
            // The status is 200 and the body breaks off after the colon, so the request itself
            // succeeds and the failure arises in reading the JSON.
            m_server->on("POST", "/api/uploads",
                         ScriptedResponse::text(200, "{\"url\": ", "application/json"));
        }
        QVERIFY(runToEnd(m_screen->takePhoto().finished()));
        m_screen->setPassed(0, true);
        m_screen->setNotes("Rust on the housing");

        QVERIFY(runToEnd(m_screen->submit().finished()));
        QVERIFY2(m_ui->lastMessage().text.startsWith(error), qPrintable(m_ui->lastMessage().text));
        QCOMPARE(m_ui->lastMessage().tone, Tone::Error);
        QVERIFY(!m_screen->busy());
        // The upload comes before any write to the database, so a failed one leaves neither the
        // row nor its details behind.
        QVERIFY(queued().isEmpty());
        QVERIFY(details().isEmpty());
        QVERIFY(m_ui->pops().isEmpty());
        // Everything typed is still there for the next try.
        QVERIFY(m_screen->hasPhoto());
        QCOMPARE(m_screen->notes(), QString("Rust on the housing"));
        QVERIFY(m_screen->checklist().first().toMap().value("passed").toBool());
    }

    void databaseFailureKeepsTheScreen()
    {
        // Without this table the details cannot be stored, while offline_sweeps itself still
        // accepts rows. The empty queue checked below therefore shows that the two writes succeed
        // or fail together.
        AppDatabase::instance().execute("DROP TABLE pm_check_details");
        m_screen->setNotes("Belt worn");
        QVERIFY(runToEnd(m_screen->submit().finished()));
        QVERIFY2(m_ui->lastMessage().text.startsWith("Failed to save PM check: DatabaseException("),
                 qPrintable(m_ui->lastMessage().text));
        QVERIFY(!m_screen->busy());
        QVERIFY(queued().isEmpty()); // the row went with its details
        QVERIFY(m_ui->pops().isEmpty());
        QCOMPARE(m_screen->notes(), QString("Belt worn"));
    }

    void doubleTapSubmitsOnce()
    {
        ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"url", "/uploads/maintenance/1.jpg"}});
        // The delay holds the first submission open in its upload, so the second call arrives
        // while it is still running.
        slow.delayBeforeHead = 200ms;
        m_server->on("POST", "/api/uploads", slow);
        QTemporaryDir dir;
        const QString file = jpeg(dir, "evidence.jpg");
        PhotoPicker::setChooserForTesting([file] { return std::optional<QString>(file); });
        QVERIFY(runToEnd(m_screen->takePhoto().finished()));

        const ScreenAction first = m_screen->submit();
        // The busy flag has to be set before submit() returns, since no events are processed
        // between these lines. A second tap then already finds it set.
        QVERIFY(m_screen->busy());
        const ScreenAction second = m_screen->submit();
        // The second call also returns an action that finishes, so a caller waiting on it does not
        // hang.
        QVERIFY(runToEnd(second.finished()));
        QVERIFY(runToEnd(first.finished()));
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(queued().size(), 1);
    }

    void pageShowsTheCheck()
    {
        PageHarness harness(QSize(480, 1000));
        // The page gets the same screen object the test holds, so a click on the page can be
        // checked at once through m_screen.
        harness.loadPage("MaintenanceChecklistPage", m_screen);
        QVERIFY(harness.findByText("Preventative Maintenance Checklist"));
        QVERIFY(harness.findByText("Check each item that passes inspection"));
        QVERIFY(harness.findByText("Attach Evidence Photo"));
        QVERIFY(!harness.findByName("photoPreview"));
        QVERIFY(!harness.findByName("busyRow"));

        QVERIFY(harness.clickName("checklistItem0"));
        QVERIFY(harness.clickName("checklistItem4"));
        QVERIFY(m_screen->checklist().at(0).toMap().value("passed").toBool());
        QVERIFY(m_screen->checklist().at(4).toMap().value("passed").toBool());
        QVERIFY(harness.typeText(harness.findByName("notesField"), "Minor rust near the inlet"));
        QCOMPARE(m_screen->notes(), QString("Minor rust near the inlet"));

        QTemporaryDir dir;
        const QString file = jpeg(dir, "evidence.jpg");
        PhotoPicker::setChooserForTesting([file] { return std::optional<QString>(file); });
        QVERIFY(harness.clickName("photoButton"));
        // The choice completes asynchronously, so the preview is polled for instead of being
        // expected right after the click.
        QTRY_VERIFY(harness.findByName("photoPreview"));
        QVERIFY(harness.findByText("Retake Photo"));
        QVERIFY(harness.saveScreenshot("maintenance_checklist.png"));

        ScriptedResponse slow = ScriptedResponse::json(QJsonObject{{"url", "/uploads/maintenance/2.jpg"}});
        // Holding the reply for 300 ms keeps the busy state on the page long enough to be found,
        // checked and captured.
        slow.delayBeforeHead = 300ms;
        m_server->on("POST", "/api/uploads", slow);
        QVERIFY(harness.clickName("submitButton"));
        QTRY_VERIFY(harness.findByText("Uploading photo & submitting check..."));
        QVERIFY(!harness.findByName("photoButton")->isEnabled());
        QVERIFY(harness.saveScreenshot("maintenance_checklist_busy.png"));
        QTRY_COMPARE(queued().size(), 1);
        // Items 0 and 4 were ticked, so 7 - 2 = 5 remain. The text is polled for as well, because
        // it may follow the stored row by a moment.
        QTRY_COMPARE(m_ui->lastMessage().text, QString("5 items need attention"));
    }

private:
    // Reads the asset back from the database, so the screen gets the full set of columns. The
    // result is dereferenced unchecked, so a1 must have been inserted before the call.
    QVariantMap row() const
    {
        return *AppDatabase::instance().queryOne("SELECT * FROM assets WHERE id = 'a1'");
    }

    // Declared first and therefore destroyed last, after the other members.
    AppSandbox m_sandbox;
    std::unique_ptr<FakeUiServices> m_ui;
    std::unique_ptr<TestHttpServer> m_server;
    QPointer<MaintenanceChecklistScreen> m_screen;
};

// Supplies main() for this test class. The moc output is included below because the Q_OBJECT class
// is defined in a .cpp file, not in a header.
QTEST_MAIN(TestMaintenanceChecklist)
#include "tst_maintenance_checklist.moc"
