// A checkout inspection end to end: the reference server deals out inspections, the real root view signed
// in opens the list from the drawer, the simulated reader sweeps the room with one tag out of range, an
// item is marked damaged by hand, and the sealed report on the server holds exactly the statuses sent.
#include "features/checkout/checkout_list_screen.h"
#include "features/checkout/checkout_sweep_screen.h"
#include "providers/app_state.h"
#include "server.h"
#include "support/app_run.h"
#include "support/app_sandbox.h"
#include "support/fake_connectivity_monitor.h"
#include "support/reader_rig.h"
#include "test_client.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace {

// Given to the server's demo accounts and used again for the sign-in, so the two have to stay the
// same.
const QString kPassword = QStringLiteral("checkout-demo-pass");

// Climbs from an item to the nearest one whose controller property holds an S. Controllers of
// another type are passed over, so a nested component with its own controller does not end the
// search. A null item, or none that fits, gives null.
template <typename S> S *controllerOf(QQuickItem *item)
{
    for (; item; item = item->parentItem())
        if (auto *screen = qobject_cast<S *>(item->property("controller").value<QObject *>())) return screen;
    return nullptr;
}

} // namespace

class TestCheckoutEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        // The app is told that it is on Wi-Fi before it starts.
        m_monitor = AppSandbox::installNetwork({ConnectionType::Wifi});
        // Built anew after the sandbox reset and dropped in cleanup, so no tag added by a test
        // stays on the reader.
        m_rig.emplace();
    }

    void cleanup() { m_rig.reset(); }

    void inspectionIsSealedWithTheStatusesSent()
    {
        ServerOptions options = TestClient::demoOptions(kPassword);
        options.assets = 60;
        TestClient::ServerFixture server;
        QString error;
        QVERIFY2(server.start(options, {}, &error), qPrintable(error));

        AppRun run(QSize(480, 1400));
        QVERIFY(run.startSignedIn(server->baseUrl(), "technician@demo.test", kPassword));

        // The list from the drawer, fetched for the signed-in user.
        QVERIFY(run.harness.clickName("drawerButton"));
        QVERIFY(run.harness.clickName("drawer_checkout"));
        QTRY_VERIFY_WITH_TIMEOUT(run.harness.findByName("inspectionCard0"), 10000);
        // The list stays open under the sweep page and is asked again at the end; the guarded
        // pointer becomes null if it is destroyed.
        QPointer<CheckoutListScreen> list =
            controllerOf<CheckoutListScreen>(run.harness.findByName("inspectionCard0"));
        QVERIFY(list);
        const qsizetype openBefore = list->inspections().size();
        // Card 0 shows the first inspection. This is a copy, so it still describes the chosen one
        // after the list has been fetched again.
        const QJsonObject chosen = list->inspections().first().toObject();
        const QString id = chosen.value("id").toString();
        const std::optional<UserRecord> technician = server->store().findUserByLogin("technician@demo.test");
        QVERIFY(technician);
        // Compared with the server's own record, which shows that the list was fetched for this
        // user.
        QCOMPARE(chosen.value("assigned_to").toString(), technician->id);

        // Every tagged asset answers but the first one; untagged ones can only be missed.
        QString outOfRange;
        // Holds the ids of the tagged assets, the one out of range included, so later checks must
        // ask for that one first.
        QSet<QString> tagged;
        for (const QJsonValue &value : chosen.value("items").toArray()) {
            const QJsonValue tag = value.toObject().value("asset").toObject().value("rfid_tag");
            // An asset without a tag has no string here and is skipped. With tagged assets A, B
            // and C, A becomes the one out of range and the tags of B and C go to the reader.
            if (!tag.isString()) continue;
            tagged.insert(value.toObject().value("asset").toObject().value("id").toString());
            if (outOfRange.isEmpty())
                outOfRange = value.toObject().value("asset").toObject().value("id").toString();
            else
                m_rig->reader->addTag(tag.toString());
        }
        QVERIFY2(!outOfRange.isEmpty(), "the demo inspection should expect a tagged asset");

        QVERIFY(run.harness.clickName("inspectionCard0"));
        QVERIFY(run.harness.waitForText("Start Sweep", 10000));
        QPointer<CheckoutSweepScreen> sweep =
            controllerOf<CheckoutSweepScreen>(run.harness.findByName("startSweepButton"));
        QVERIFY(sweep);
        // The screen connects by itself after opening, so the start is clicked once that has
        // happened.
        QTRY_VERIFY(sweep->connected());
        QVERIFY(run.harness.clickName("startSweepButton"));
        QTRY_VERIFY(sweep->sweeping());
        // The macro evaluates its expression again on each poll, so the lambda looks at the
        // current statuses until each tagged asset but the one out of range is present. Stopping
        // earlier would turn slow reads into missing ones.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QJsonValue &value : chosen.value("items").toArray()) {
                    const QJsonObject asset = value.toObject().value("asset").toObject();
                    if (asset.value("rfid_tag").isString() && asset.value("id").toString() != outOfRange &&
                        sweep->inspection().status(asset.value("id").toString()) != "Present")
                        return false;
                }
                return true;
            }(),
            10000);
        QVERIFY(run.harness.clickName("stopSweepButton"));
        QTRY_VERIFY(!sweep->sweeping());
        // Not being read decides nothing during the sweep; the stop is what makes it missing and
        // adds the note.
        QCOMPARE(sweep->inspection().status(outOfRange), QString("Missing"));
        QCOMPARE(sweep->inspection().notes(outOfRange), QString("Undetected during room RFID sweep."));

        // The first card marked damaged by hand, with a note, and a general note.
        QQuickItem *firstCard = run.harness.findByName("itemCard0");
        QVERIFY(run.harness.click(PageHarness::childNamed(firstCard, "statusDamaged")));
        // The card's own asset is asked for because card 0 may be any item, even the one out of
        // range or one without a tag.
        const QString damagedId = firstCard->property("assetId").toString();
        QTRY_COMPARE(sweep->inspection().status(damagedId), QString("Damaged"));
        QVERIFY(run.harness.typeText(PageHarness::childNamed(firstCard, "notesField"), "Door hinge bent"));
        QVERIFY(
            run.harness.typeText(run.harness.findByName("generalNotesField"), "Handed over to facilities"));
        QVERIFY(run.harness.saveScreenshot("checkout-e2e-sweep.png"));
        // Taken before submitting, because a successful submit destroys the screen and the report
        // could no longer be asked from it.
        const QJsonObject report = sweep->inspection().report(sweep->generalNotes());

        // Once no message lies over the button.
        QTRY_VERIFY_WITH_TIMEOUT(!run.harness.findByName("snackBar"), 10000);
        QVERIFY(run.harness.clickName("submitButton"));
        QVERIFY(run.harness.waitForText("Inspection report submitted and sealed successfully!", 10000));
        // The guarded pointer turns null when the screen is destroyed, which shows that the page
        // really closed.
        QTRY_VERIFY(!sweep);

        // The server's record of what it received, so a report sent twice would show up as a
        // second entry.
        const QList<LogEntry> sealed = server->store().received("checkout/submit");
        QCOMPARE(sealed.size(), 1);
        QCOMPARE(sealed.first().userId, technician->id);
        const QJsonObject held = sealed.first().body.toObject();
        QCOMPARE(held.value("inspection_id").toString(), id);
        QCOMPARE(held.value("notes").toString(), QString("Handed over to facilities"));
        // The loop below would pass on an empty list, so the count is compared first.
        QCOMPARE(held.value("items").toArray().size(), report.value("items").toArray().size());
        // Read ones present, the unread and untagged ones missing, the one set by hand damaged.
        for (const QJsonValue &value : held.value("items").toArray()) {
            const QJsonObject item = value.toObject();
            const QString assetId = item.value("assetId").toString();
            // The order matters: the damaged asset may also be tagged or out of range, and the one
            // out of range is in the tagged set too. Whatever is left has no tag and could not be
            // read.
            const QString expected = assetId == damagedId       ? "Damaged"
                                     : assetId == outOfRange    ? "Missing"
                                     : tagged.contains(assetId) ? "Present"
                                                                : "Missing";
            QCOMPARE(item.value("status").toString(), expected);
        }
        QCOMPARE(held.value("items"), report.value("items"));
        // Collected over the whole list, since the position of the damaged item in the report is
        // not assumed.
        bool noted = false;
        for (const QJsonValue &value : held.value("items").toArray())
            noted = noted || (value.toObject().value("assetId").toString() == damagedId &&
                              value.toObject().value("notes").toString() == "Door hinge bent");
        QVERIFY(noted);

        // The list fetched again no longer offers the sealed inspection.
        QTRY_COMPARE_WITH_TIMEOUT(list->inspections().size(), openBefore - 1, 10000);
        for (const QJsonValue &value : list->inspections())
            QVERIFY(value.toObject().value("id").toString() != id);
    }

private:
    // Declared first and so destroyed last, after the monitor and the reader rig.
    AppSandbox m_sandbox;
    std::shared_ptr<FakeConnectivityMonitor> m_monitor;
    std::optional<ReaderRig> m_rig;
};

QTEST_MAIN(TestCheckoutEndToEnd)
#include "tst_checkout_e2e.moc"
