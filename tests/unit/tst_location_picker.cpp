/*
 * Drives LocationPicker through property, floor and space choices against a sandboxed database and
 * checks the options, indices and callbacks that result. A test fills the register, builds the
 * picker with create() and reads its state back, while the callback records what it was given in
 * m_choices. One test replaces the picker's database reads with coroutines that wait on a Gate, so
 * that it can finish them out of order. That replacement is set on the class, not on one picker,
 * so cleanup() has to take it away again.
 */
#include "core/database.h"
#include "support/app_sandbox.h"
#include "support/queued_calls.h"
#include "support/test_locations.h"
#include "ui/location_picker.h"

#include <QCoro/QCoroSignal>
#include <QtTest>
#include <memory>

namespace {

// One callback from the picker. The fields stand in the callback's argument order, because
// create() fills them by position.
struct Choice {
    QString spaceId;
    QString propertyCode;
    int floorLevel = 0;
    QString spaceName;
};

// The shared register and a property without floors.
void addLocations()
{
    TestLocations::addLocations();
    AppDatabase::instance().bulkInsert(
        "properties", {{{"id", "p3"}, {"name", "Empty Lot"}, {"code", "EL"}, {"created_at", "x"}}});
}

QStringList labels(const QVariantList &options)
{
    QStringList result;
    for (const QVariant &option : options)
        result.append(option.toMap().value("label").toString());
    return result;
}

// Reads that finish only when the test releases them, in any order: each waits for its own signal.
class Gate : public QObject {
    Q_OBJECT
public:
    struct Pending {
        QString sql;
        QVariantList params;
    };
    QList<Pending> pending;

    // The read with this parameter runs on the real database now and hands its rows over.
    void release(const QString &param) { emit released(param); }

signals:
    // Nothing remembers a release: a read that starts waiting afterwards misses it, so the choice
    // must come first and the release second.
    void released(const QString &param);
};

// The statement and parameters are taken by value, so the coroutine keeps its own copies while it
// is suspended.
QCoro::Task<QList<QVariantMap>> gatedRead(Gate *gate, QString sql, QVariantList params)
{
    // A query without parameters has the empty key, so release("") lets the property read through.
    const QString key = params.value(0).toString();
    gate->pending.append({sql, params});
    // A release wakes each waiting read. With p1 and p2 pending, release("p2") ends one, while the
    // other sees a foreign key and waits again.
    while (true) {
        const QString released = co_await qCoro(gate, &Gate::released);
        if (released == key) break;
    }
    // The query runs after the release, so the rows show the database as it is then, not when the
    // choice was made.
    co_return AppDatabase::instance().query(sql, params);
}

} // namespace

class TestLocationPicker : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_sandbox.reset();
        m_choices.clear();
    }

    void cleanup()
    {
        m_picker.reset();
        // The reader installed by a test refers to a Gate on that test's stack, so it must not
        // survive into the next test.
        LocationPicker::setRowReaderForTesting({});
    }

    void noPropertiesMeansNoLocations()
    {
        create();
        QVERIFY(!m_picker->hasLocations());
        QVERIFY(m_picker->propertyOptions().isEmpty());
        QVERIFY(!m_picker->floorEnabled());
        QVERIFY(!m_picker->spaceEnabled());
    }

    // Opened during the first pull: the locations arrive once a synchronisation has brought them.
    void reloadsOnlyWhileNothingIsChosen()
    {
        create();
        QVERIFY(!m_picker->hasLocations());
        addLocations();
        QVERIFY(runToEnd(m_picker->reloadIfUnchosen()));
        QCOMPARE(m_picker->properties().size(), 3);

        m_picker->onPropertySelected("p1");
        // Changing the table behind the picker makes a second read visible: it would find 2
        // properties, so 3 below means the loaded list was kept.
        AppDatabase::instance().execute("DELETE FROM properties WHERE id = 'p3'");
        QVERIFY(runToEnd(m_picker->reloadIfUnchosen()));
        QCOMPARE(m_picker->properties().size(), 3);
        QCOMPARE(m_picker->selectedPropertyId(), QString("p1"));
    }

    void restoreStartsAtPropertyAndFloor()
    {
        addLocations();
        create();
        // Restoring preselects the property and floor and loads the spaces, but picks no space and
        // makes no callback.
        QVERIFY(runToEnd(m_picker->restore("p1", "f1")));
        QCOMPARE(m_picker->propertyIndex(), 0);
        QCOMPARE(m_picker->floorIndex(), 0);
        QCOMPARE(m_picker->selectedSpaceId(), QString());
        QCOMPARE(labels(m_picker->spaceOptions()), (QStringList{"Room 101", "Room 102"}));
        QVERIFY(m_choices.isEmpty());
    }

    void labelsFollowTheRegister()
    {
        addLocations();
        create();
        QVERIFY(m_picker->hasLocations());
        QCOMPARE(labels(m_picker->propertyOptions()),
                 (QStringList{"HQ — Head Office", "WH — Warehouse", "EL — Empty Lot"}));
        QCOMPARE(m_picker->propertyOptions().first().toMap().value("value").toString(), QString("p1"));
        QVERIFY(!m_picker->floorEnabled());

        m_picker->onPropertySelected("p1");
        // f2, whose level is 9999 in the callback test, reads FAR here, and f3 with level 1002
        // reads B002 below.
        QCOMPARE(labels(m_picker->floorOptions()), (QStringList{"G — Ground", "FAR — Roof"}));
        QVERIFY(m_picker->floorEnabled());
        QVERIFY(!m_picker->spaceEnabled());
        m_picker->onFloorSelected("f1");
        QCOMPARE(labels(m_picker->spaceOptions()), (QStringList{"Room 101", "Room 102"}));
        QVERIFY(m_picker->spaceEnabled());

        m_picker->onPropertySelected("p2");
        QCOMPARE(labels(m_picker->floorOptions()), QStringList{"B002 — Basement"});
    }

    void choosingASpaceCallsBackWithCodeAndLevel()
    {
        addLocations();
        create();
        m_picker->onPropertySelected("p1");
        m_picker->onFloorSelected("f2");
        m_picker->onSpaceSelected("s3");
        QCOMPARE(m_choices.size(), 1);
        QCOMPARE(m_choices.first().spaceId, QString("s3"));
        QCOMPARE(m_choices.first().propertyCode, QString("HQ"));
        QCOMPARE(m_choices.first().floorLevel, 9999);
        QCOMPARE(m_choices.first().spaceName, QString("Plant Room"));
        QCOMPARE(m_picker->selectedSpaceId(), QString("s3"));
        QCOMPARE(m_picker->spaceIndex(), 0);

        // The same space again calls back again.
        m_picker->onSpaceSelected("s3");
        QCOMPARE(m_choices.size(), 2);
    }

    void propertyWithoutFloors()
    {
        addLocations();
        create();
        m_picker->onPropertySelected("p3");
        // The floor choice opens as soon as a property is chosen, even when there is nothing to
        // offer.
        QVERIFY(m_picker->floorEnabled());
        QVERIFY(m_picker->floorOptions().isEmpty());
        QVERIFY(!m_picker->spaceEnabled());
    }

    void anotherPropertyClearsTheDependentChoices()
    {
        addLocations();
        create();
        m_picker->onPropertySelected("p1");
        m_picker->onFloorSelected("f1");
        m_picker->onSpaceSelected("s2");
        QCOMPARE(m_choices.size(), 1);

        m_picker->onPropertySelected("p2");
        QCOMPARE(m_picker->selectedPropertyId(), QString("p2"));
        QCOMPARE(m_picker->selectedFloorId(), QString());
        QCOMPARE(m_picker->selectedSpaceId(), QString());
        QCOMPARE(m_picker->floorIndex(), -1);
        QVERIFY(m_picker->spaceOptions().isEmpty());
        QVERIFY(!m_picker->spaceEnabled());
        // Clearing the dependent choices is silent: the count stays at 1, with no callback for an
        // empty space.
        QCOMPARE(m_choices.size(), 1);

        m_picker->onFloorSelected("f3");
        m_picker->onSpaceSelected("s4");
        QCOMPARE(m_choices.size(), 2);
        QCOMPARE(m_choices.last().propertyCode, QString("WH"));
        QCOMPARE(m_choices.last().floorLevel, 1002);
    }

    void emptyOrUnknownChoicesAreIgnored()
    {
        addLocations();
        create();
        m_picker->onPropertySelected("");
        QVERIFY(!m_picker->floorEnabled());
        m_picker->onPropertySelected("p1");
        m_picker->onFloorSelected("f1");
        m_picker->onSpaceSelected("");
        m_picker->onSpaceSelected("s4"); // not a space of this floor
        QVERIFY(m_choices.isEmpty());
    }

    void aLateReadForAnOlderChoiceIsDropped()
    {
        addLocations();
        Gate gate;
        // The reader must be in place before create(), since the picker starts its property read
        // while being built.
        LocationPicker::setRowReaderForTesting(
            [&gate](QString sql, QVariantList params) { return gatedRead(&gate, sql, params); });
        create();
        QVERIFY(!m_picker->hasLocations()); // still reading
        gate.release("");
        QTRY_VERIFY(m_picker->hasLocations());

        m_picker->onPropertySelected("p1");
        m_picker->onPropertySelected("p2");
        gate.release("p2");
        QTRY_COMPARE(labels(m_picker->floorOptions()), QStringList{"B002 — Basement"});
        gate.release("p1");
        // The options already match, so a retrying check would pass at once; the late p1 result
        // first gets its chance to arrive.
        QVERIFY(settleQueuedCalls());
        QCOMPARE(labels(m_picker->floorOptions()), QStringList{"B002 — Basement"});

        // A floor read that returns after its property was replaced is dropped too.
        m_picker->onFloorSelected("f3");
        m_picker->onPropertySelected("p1");
        gate.release("f3");
        QVERIFY(settleQueuedCalls());
        QVERIFY(m_picker->spaceOptions().isEmpty());
        // The first p1 read ended with the earlier release, so this frees the one started by
        // choosing p1 again.
        gate.release("p1");
        QTRY_COMPARE(labels(m_picker->floorOptions()), (QStringList{"G — Ground", "FAR — Roof"}));
    }

    void aFailedReadShowsNothing()
    {
        addLocations();
        create();
        // Broken only after create(), so the properties are already loaded and just the floor read
        // fails. The choice itself stays.
        m_sandbox.breakDatabase();
        m_picker->onPropertySelected("p1");
        QCOMPARE(m_picker->selectedPropertyId(), QString("p1"));
        QVERIFY(m_picker->floorOptions().isEmpty());
        QCOMPARE(labels(m_picker->propertyOptions()).size(), 3);
    }

private:
    void create()
    {
        m_picker = std::make_unique<LocationPicker>(
            [this](const QString &spaceId, const QString &code, int level, const QString &name) {
                m_choices.append({spaceId, code, level, name});
            });
    }

    AppSandbox m_sandbox;
    std::unique_ptr<LocationPicker> m_picker;
    QList<Choice> m_choices;
};

QTEST_MAIN(TestLocationPicker)
#include "tst_location_picker.moc"
