// Photos of a work order in its detail sheet: where thumbnails load from, and a photo taken, uploaded to
// a scripted server on 127.0.0.1, recorded there and in the local database; every failure says
// "Error: …" and leaves the local attachments as they were.
#include "core/api_client.h"
#include "core/time_util.h"
#include "core/upload_service.h"
#include "core/work_order_store.h"
#include "features/work_orders/work_order_detail_sheet.h"
#include "features/work_orders/work_orders_screen.h"
#include "providers/app_state.h"
#include "support/home_rig.h"
#include "ui/cached_image.h"
#include "ui/photo_picker.h"
#include "work_order_test_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace WorkOrderTestData;

// Opens the detail sheet of a stored work order and follows a photo through its whole path: the
// chooser gives a file, a POST uploads it, a PATCH sends the complete attachments object with the
// returned address, and the same object is written to the local row. Clock, chooser and time-outs
// are process-wide overrides that init sets and cleanup takes back, so names are predictable and
// slow replies fail quickly. ScriptedResponse is made a metatype so that failure_data can hand
// whole server replies to the test as columns.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

const QString kPatchPath = QStringLiteral("/api/work-orders/wo-1/attachments");
// Holds a document beside the photo, so that a test notices if adding or failing to add a photo
// loses the other lists.
const QString kIssuePhotos =
    QStringLiteral(R"({"photos":[{"url":"/uploads/work-orders/issue.png","name":"Photo.webp"}],)"
                   R"("documents":[{"url":"/uploads/docs/report.pdf","name":"Report.pdf"}]})");
// Fixed and in UTC, so the milliseconds in the photo's name are the same on each machine:
// Photo_1797413400000.webp.
const QDateTime kNow(QDate(2026, 12, 16), QTime(9, 30), Qt::UTC);

// Reads the row afresh from the database, not from the screen's copy. The row wo-1 must exist, as
// the result is used without a check; text that is not a JSON object comes back as an empty
// object.
QJsonObject storedAttachments()
{
    const QVariant text = AppDatabase::instance()
                              .queryOne("SELECT attachments FROM work_orders WHERE id = 'wo-1'")
                              ->value("attachments");
    return QJsonDocument::fromJson(text.toString().toUtf8()).object();
}

} // namespace

class TestWorkOrderPhotos : public QObject {
    Q_OBJECT

    HomeRig m_rig;
    // The directory and the picture in it are deleted with the test object, so one file can serve
    // all the tests.
    QTemporaryDir m_pictures;
    QString m_photo;

    // Row 0 is wo-1, because each test stores just that one work order before it builds the
    // screen.
    WorkOrderDetailSheet *openSheet(WorkOrdersScreen &screen)
    {
        screen.showDetail(0);
        return m_rig.ui->lastShownAs<WorkOrderDetailSheet>();
    }

private slots:
    void initTestCase()
    {
        m_photo = m_pictures.filePath("leak.jpg");
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(m_photo, "JPG"));
    }

    void init()
    {
        m_rig.setUp();
        addAsset();
        TimeUtil::setClock([] { return kNow; });
        // A local copy lets the chooser hold its own string instead of a pointer to the test
        // object.
        const QString file = m_photo;
        PhotoPicker::setChooserForTesting([file] { return std::optional<QString>(file); });
        // Time-outs in milliseconds rather than tens of seconds.
        UploadService::setReplyLimit(std::chrono::milliseconds(300));
        ApiClient::Limits limits;
        limits.head = std::chrono::milliseconds(300);
        ApiClient::setLimits(limits);
    }

    void cleanup()
    {
        // These overrides outlive a single test unless undone; cancelledCapture also installs a
        // chooser of its own, which is cleared here as well.
        PhotoPicker::setChooserForTesting({});
        TimeUtil::setClock({});
        UploadService::resetReplyLimit();
        ApiClient::resetLimits();
        m_rig.tearDown();
    }

    void thumbnailAddresses_data()
    {
        QTest::addColumn<QString>("attachments");
        QTest::addColumn<QStringList>("urls");
        // SERVER stands for the base address, which is known only once the server runs. A relative
        // address gets it put in front, and an absolute one is left as it is.
        QTest::newRow("relative and absolute")
            << R"({"photos":[{"url":"/uploads/a.png","name":"A"},{"url":"https://cdn.test/b.png","name":"B"}]})"
            << QStringList{"SERVER/uploads/a.png", "https://cdn.test/b.png"};
        QTest::newRow("no photos list") << R"({"documents":[]})" << QStringList{};
        QTest::newRow("not JSON") << "photos: a.png" << QStringList{};
        // Valid JSON, but its root is a list instead of an object, so it yields no photos, just
        // like text that cannot be parsed.
        QTest::newRow("a JSON list") << R"([{"url":"/a.png"}])" << QStringList{};
    }

    void thumbnailAddresses()
    {
        QFETCH(QString, attachments);
        QFETCH(QStringList, urls);
        m_rig.signIn();
        addWorkOrders({workOrder("wo-1", {{"attachments", attachments}})});
        WorkOrdersScreen screen;
        WorkOrderDetailSheet *sheet = openSheet(screen);
        QVERIFY(sheet);
        QStringList shown;
        for (const QVariant &photo : sheet->photos()) {
            const QVariantMap map = photo.toMap();
            shown << map.value("url").toString().replace(m_rig.server->baseUrl(), "SERVER");
            // The cached source is built with the full address in both places, so a relative path
            // from the attachments must be completed before it gets this far.
            QCOMPARE(map.value("source").toString(),
                     CachedImages::source(WorkOrderDetailSheet::kPhotoCache, map.value("url").toString(),
                                          map.value("url").toString()));
        }
        QCOMPARE(shown, urls);
    }

    void attach_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QJsonObject>("expected");
        const QJsonObject added{{"url", "/uploads/work-orders/new.jpg"},
                                {"name", QStringLiteral("Photo_%1.webp").arg(kNow.toMSecsSinceEpoch())}};
        // The expected value is made from the original object: photos grows from one entry to two,
        // with the new one last, and documents stays. QJsonArray is a value, so the extended copy
        // has to be put back with insert.
        QJsonObject issue = QJsonDocument::fromJson(kIssuePhotos.toUtf8()).object();
        QJsonArray photos = issue.value("photos").toArray();
        photos.append(added);
        issue.insert("photos", photos);
        QTest::newRow("after an issue report's photo") << kIssuePhotos << issue;
        QTest::newRow("unreadable attachments start over")
            << "{broken" << QJsonObject{{"photos", QJsonArray{added}}};
        QTest::newRow("photos not a list")
            << R"({"photos":"x"})" << QJsonObject{{"photos", QJsonArray{added}}};
    }

    // Uploaded to "work-orders", sent whole to the server, stored locally; the sheet closes and the
    // list reloads.
    void attach()
    {
        QFETCH(QString, before);
        QFETCH(QJsonObject, expected);
        m_rig.signIn();
        m_rig.server->on("POST", "/api/uploads",
                         ScriptedResponse::json(QJsonObject{{"url", "/uploads/work-orders/new.jpg"}}));
        m_rig.server->on("PATCH", kPatchPath, ScriptedResponse::json(QJsonObject{{"success", true}}));
        addWorkOrders({workOrder("wo-1", {{"attachments", before}})});
        WorkOrdersScreen screen;
        WorkOrderDetailSheet *sheet = openSheet(screen);
        QVERIFY(sheet);
        QVERIFY(runToEnd(sheet->attachPhoto().finished()));

        // The upload has to come first, because the record sent by the PATCH contains the address
        // that its reply returns.
        const RecordedRequest upload = m_rig.server->requests().first();
        QCOMPARE(upload.path, QString("/api/uploads"));
        QCOMPARE(m_rig.server->lastRequest().path, kPatchPath);
        QCOMPARE(m_rig.server->lastRequest().json().toObject(), (QJsonObject{{"attachments", expected}}));
        QCOMPARE(storedAttachments(), expected);
        // The screen's own list is compared too, which shows that it was reloaded and does not
        // still hold the attachments from before.
        QCOMPARE(WorkOrderStore::attachments(screen.workOrders().first().value("attachments")), expected);
        QVERIFY(sheet->isClosed());
        QVERIFY(m_rig.ui->openScreens("dialog").isEmpty());
        QVERIFY(m_rig.ui->messages().isEmpty());
    }

    // Without a token in the login state the photo is kept locally only.
    void attachWithoutLogin()
    {
        // Only the address is set, without signing in, so the upload can reach the server while
        // AppState has no token; the PATCH is then left out and the photo goes into the local row
        // alone.
        AppState::instance().setServerUrl(m_rig.server->baseUrl());
        m_rig.server->on("POST", "/api/uploads",
                         ScriptedResponse::json(QJsonObject{{"url", "/uploads/work-orders/new.jpg"}}));
        addWorkOrders({workOrder("wo-1")});
        WorkOrdersScreen screen;
        WorkOrderDetailSheet *sheet = openSheet(screen);
        QVERIFY(runToEnd(sheet->attachPhoto().finished()));
        QCOMPARE(m_rig.requestsTo(kPatchPath), 0);
        QCOMPARE(storedAttachments().value("photos").toArray().size(), 1);
        QVERIFY(sheet->isClosed());
    }

    void failure_data()
    {
        QTest::addColumn<ScriptedResponse>("upload");
        QTest::addColumn<ScriptedResponse>("patch");
        // Follows from the stage that fails: during the upload the spinner is on top and is what
        // closes, so the sheet stays; by the time of the record the spinner is gone and the sheet
        // closes instead.
        QTest::addColumn<bool>("sheetStays");
        const ScriptedResponse uploaded =
            ScriptedResponse::json(QJsonObject{{"url", "/uploads/work-orders/new.jpg"}});
        const ScriptedResponse patched = ScriptedResponse::json(QJsonObject{{"success", true}});
        QTest::newRow("upload refused")
            << ScriptedResponse::json(QJsonObject{{"error", "Disk full"}}, 500) << patched << true;
        QTest::newRow("upload reply malformed")
            << ScriptedResponse::text(200, "{\"url\":", "application/json") << patched << true;
        QTest::newRow("record refused")
            << uploaded << ScriptedResponse::json(QJsonObject{{"error", "boom"}}, 500) << false;
        QTest::newRow("record dropped") << uploaded << ScriptedResponse::dropped() << false;
        ScriptedResponse slowUpload = uploaded, slowPatch = patched;
        // Three seconds is ten times the 300 ms limits set in init, so the time-out comes well
        // before the reply. The delays go on copies, since the prompt replies are used in the
        // other rows.
        slowUpload.delayBeforeHead = slowPatch.delayBeforeHead = std::chrono::seconds(3);
        QTest::newRow("upload too slow") << slowUpload << patched << true;
        QTest::newRow("record too slow") << uploaded << slowPatch << false;
    }

    // The topmost route closes once (the spinner while it shows, else the sheet) and nothing local changes.
    void failure()
    {
        QFETCH(ScriptedResponse, upload);
        QFETCH(ScriptedResponse, patch);
        QFETCH(bool, sheetStays);
        m_rig.signIn();
        m_rig.server->on("POST", "/api/uploads", upload);
        m_rig.server->on("PATCH", kPatchPath, patch);
        addWorkOrders({workOrder("wo-1", {{"attachments", kIssuePhotos}})});
        WorkOrdersScreen screen;
        WorkOrderDetailSheet *sheet = openSheet(screen);
        QVERIFY(runToEnd(sheet->attachPhoto().finished()));

        QCOMPARE(m_rig.ui->messages().size(), 1);
        QVERIFY2(m_rig.ui->lastMessage().text.startsWith("Error: "),
                 qPrintable(m_rig.ui->lastMessage().text));
        QCOMPARE(m_rig.ui->lastMessage().tone, Tone::Error);
        QVERIFY(m_rig.ui->openScreens("dialog").isEmpty());
        QCOMPARE(!sheet->isClosed(), sheetStays);
        // Even when the upload went through and only the record failed, the row must equal the
        // starting value, with no trace of the new photo.
        QCOMPARE(storedAttachments(), QJsonDocument::fromJson(kIssuePhotos.toUtf8()).object());
    }

    // A cancelled capture ends it quietly: no upload, no spinner, the sheet stays.
    void cancelledCapture()
    {
        m_rig.signIn();
        // Takes the place of the chooser from init; an empty optional is how a cancelled capture
        // is reported, as opposed to a path.
        PhotoPicker::setChooserForTesting([] { return std::optional<QString>(); });
        addWorkOrders({workOrder("wo-1")});
        WorkOrdersScreen screen;
        WorkOrderDetailSheet *sheet = openSheet(screen);
        QVERIFY(runToEnd(sheet->attachPhoto().finished()));
        QVERIFY(m_rig.server->requests().isEmpty());
        QVERIFY(!sheet->isClosed());
        // The one screen shown is the sheet itself; a spinner would have made it two, even if it
        // had closed again.
        QCOMPARE(m_rig.ui->shown().size(), 1);
    }
};

QTEST_MAIN(TestWorkOrderPhotos)
#include "tst_work_order_photos.moc"
