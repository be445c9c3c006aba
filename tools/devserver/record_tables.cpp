/*
 * Stores JSON records in an SQLite register, one table per collection, and gives each change a
 * number from a single counter so that clients can ask for what came after a position. A write
 * goes through put() or insertFresh() to upsert(), which saves the JSON text along with copies of
 * the members used for look-ups. changesAfter() reads assets and work orders back in number order,
 * a page at a time. The counter lives in m_position and is rebuilt from the tables on opening and
 * after a rollback. Prepared statements are shared through a cache, so their use must not overlap.
 */
#include "record_tables.h"

#include "passwords.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <SQLiteCpp/SQLiteCpp.h>
#include <stdexcept>

namespace {

const QString kPositionSeparator = QStringLiteral("#");

std::string tableOf(Collection collection)
{
    return collectionName(collection).toStdString();
}

QByteArray compact(const QJsonObject &record)
{
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

// Copies the bytes, because SQLite's pointer is only good until the statement is stepped or reset.
QByteArray columnBytes(const SQLite::Column &column)
{
    return QByteArray(static_cast<const char *>(column.getBlob()), column.getBytes());
}

// Text that is not a JSON object comes back as an empty object, not as an error.
QJsonObject parseObject(const SQLite::Column &column)
{
    return QJsonDocument::fromJson(columnBytes(column)).object();
}

QString columnText(const SQLite::Column &column)
{
    return QString::fromUtf8(columnBytes(column));
}

} // namespace

// Table creation, loadPosition() and seqAt() all walk this list, so a new collection must be added
// here too; otherwise it has no table and its numbers are not counted.
QList<Collection> allCollections()
{
    return {Collection::Properties,
            Collection::Floors,
            Collection::Spaces,
            Collection::AssetTemplates,
            Collection::Assets,
            Collection::WorkOrders,
            Collection::InventoryCampaigns,
            Collection::InventoryAssignments,
            Collection::Custody,
            Collection::Approvals};
}

// The names are pasted into SQL as table names, so they must be plain identifiers. Renaming one
// makes the next start create a new, empty table beside the old one.
QString collectionName(Collection collection)
{
    switch (collection) {
    case Collection::Properties:
        return QStringLiteral("properties");
    case Collection::Floors:
        return QStringLiteral("floors");
    case Collection::Spaces:
        return QStringLiteral("spaces");
    case Collection::AssetTemplates:
        return QStringLiteral("asset_templates");
    case Collection::Assets:
        return QStringLiteral("assets");
    case Collection::WorkOrders:
        return QStringLiteral("work_orders");
    case Collection::InventoryCampaigns:
        return QStringLiteral("inventory_campaigns");
    case Collection::InventoryAssignments:
        return QStringLiteral("inventory_assignments");
    case Collection::Custody:
        return QStringLiteral("custody");
    case Collection::Approvals:
        return QStringLiteral("approval_requests");
    }
    return {};
}

// Members copied from the JSON into a column and index of their own, which findBy() can search.
// encodeRecord() and upsert() both rely on this order. Existing tables are not altered when a
// member is added here: creating its index then fails for want of the column, and the register
// does not open.
QStringList indexedMembers(Collection collection)
{
    switch (collection) {
    case Collection::Assets:
        return {QStringLiteral("qr_code")};
    case Collection::WorkOrders:
        return {QStringLiteral("asset_id"), QStringLiteral("assigned_to")};
    case Collection::InventoryAssignments:
        return {QStringLiteral("campaign_id"), QStringLiteral("asset_id")};
    case Collection::Custody:
        return {QStringLiteral("custodian_user_id")};
    case Collection::Approvals:
        return {QStringLiteral("status")};
    default:
        return {};
    }
}

// The values in `indexed` follow the order of indexedMembers(). A member that is missing or not a
// string becomes an empty string, which upsert() stores as NULL.
EncodedRecord encodeRecord(Collection collection, const QJsonObject &record)
{
    EncodedRecord encoded{record.value("id").toString(), compact(record), {}};
    for (const QString &member : indexedMembers(collection))
        encoded.indexed.append(record.value(member).toString());
    return encoded;
}

QString RegisterPosition::text() const
{
    // With time T, epoch 9f3c01ab and number 42 the text is "T#9f3c01ab.42".
    return changedAt + kPositionSeparator + epoch + QLatin1Char('.') + QString::number(seq);
}

// Reverses text(). For "T#9f3c01ab.42" the separator is at 1 and the dot at 8 of the remaining
// mark, giving epoch 9f3c01ab and number 42. An empty time, an empty epoch or a negative number is
// refused. Only the form is checked; the epoch is not compared with that of the open register.
std::optional<RegisterPosition> RegisterPosition::parse(const QString &text)
{
    const qsizetype hash = text.lastIndexOf(kPositionSeparator);
    if (hash <= 0) return std::nullopt;
    const QString mark = text.mid(hash + 1);
    const qsizetype dot = mark.indexOf(QLatin1Char('.'));
    if (dot <= 0) return std::nullopt;
    bool ok = false;
    const qint64 seq = mark.mid(dot + 1).toLongLong(&ok);
    if (!ok || seq < 0) return std::nullopt;
    return RegisterPosition{mark.left(dot), seq, text.left(hash)};
}

RecordTables::RecordTables(const QString &path)
{
    const std::string file = QFile::encodeName(path).toStdString();
    try {
        m_db = std::make_unique<SQLite::Database>(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        m_db->exec("PRAGMA journal_mode = WAL");
        // In WAL mode NORMAL syncs at checkpoints and not at every commit: a power cut can lose
        // the latest commits but does not corrupt the file.
        m_db->exec("PRAGMA synchronous = NORMAL");
        for (Collection collection : allCollections()) {
            const std::string table = tableOf(collection);
            std::string columns = "id TEXT PRIMARY KEY, seq INTEGER NOT NULL, changed_at TEXT NOT NULL, "
                                  "json TEXT NOT NULL";
            for (const QString &member : indexedMembers(collection))
                columns += ", " + member.toStdString() + " TEXT";
            m_db->exec("CREATE TABLE IF NOT EXISTS " + table + " (" + columns + ")");
            m_db->exec("CREATE INDEX IF NOT EXISTS " + table + "_by_seq ON " + table + " (seq)");
            for (const QString &member : indexedMembers(collection))
                m_db->exec("CREATE INDEX IF NOT EXISTS " + table + "_by_" + member.toStdString() + " ON " +
                           table + " (" + member.toStdString() + ")");
        }
        // AUTOINCREMENT never reuses a number, so ordering by n gives the order of arrival.
        m_db->exec(
            "CREATE TABLE IF NOT EXISTS received (n INTEGER PRIMARY KEY AUTOINCREMENT, "
            "kind TEXT NOT NULL, user_id TEXT NOT NULL, received_at TEXT NOT NULL, body TEXT NOT NULL)");
        m_db->exec("CREATE INDEX IF NOT EXISTS received_by_kind ON received (kind)");
        m_db->exec("CREATE TABLE IF NOT EXISTS state (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        // Must come last, since it reads the state table and every collection's table.
        loadPosition();
    } catch (const SQLite::Exception &e) {
        throw std::runtime_error(QStringLiteral("%1 is not a usable register (%2); move it away or pick "
                                                "another data folder")
                                     .arg(path, QString::fromUtf8(e.what()))
                                     .toStdString());
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

RecordTables::~RecordTables() = default;

// Prepares each SQL text once and hands out the same object again after that. Asking for the same
// text while its rows are still being read would restart that read. The reference holds until
// m_statements is cleared, as bulk loading and rollback() do.
SQLite::Statement &RecordTables::statement(const std::string &sql)
{
    auto &slot = m_statements[sql];
    if (!slot) slot = std::make_unique<SQLite::Statement>(*m_db, sql);
    slot->reset();
    // Parameters left over from the last use become NULL, which also drops pointers that
    // bindNoCopy() kept to buffers long gone.
    slot->clearBindings();
    return *slot;
}

// Fixed-width UTC text, so comparing two of these as strings compares the times. nextChange() and
// seqAt() depend on that.
QString RecordTables::nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Restores the epoch and the last number handed out. Nothing stores the counter itself: it is the
// highest seq found in any table. If assets end at 40 and work orders at 57, the position is 57
// with that row's time; with all tables empty it is 0 with the reset time.
void RecordTables::loadPosition()
{
    auto &epoch = statement("SELECT value FROM state WHERE key = 'epoch'");
    if (epoch.executeStep()) {
        m_position.epoch = columnText(epoch.getColumn(0));
    } else {
        // A new register: a new epoch, so that positions handed out by an earlier one are not mistaken
        // for positions in this one.
        m_position.epoch = Passwords::randomHex(4);
        // Both keys go in with one statement, so an epoch is never stored without its reset time.
        auto &insert = statement("INSERT INTO state (key, value) VALUES ('epoch', ?), ('reset_at', ?)");
        insert.bind(1, m_position.epoch.toStdString());
        insert.bind(2, nowText().toStdString());
        insert.exec();
    }
    auto &resetAt = statement("SELECT value FROM state WHERE key = 'reset_at'");
    m_position.changedAt = resetAt.executeStep() ? columnText(resetAt.getColumn(0)) : nowText();
    m_position.seq = 0;
    for (Collection collection : allCollections()) {
        auto &last =
            statement("SELECT seq, changed_at FROM " + tableOf(collection) + " ORDER BY seq DESC LIMIT 1");
        if (last.executeStep() && last.getColumn(0).getInt64() > m_position.seq) {
            m_position.seq = last.getColumn(0).getInt64();
            m_position.changedAt = columnText(last.getColumn(1));
        }
    }
}

// Numbers one change, in memory only; it counts once a row carrying it is written. Changes within
// the same millisecond share a time but not a number. If the last change was at 10:00:05.000 and
// the clock now says 10:00:03.200, the change is stamped 10:00:05.000.
std::pair<qint64, QString> RecordTables::nextChange()
{
    // Change times never go backwards, even when the clock does: "since" a time must stay exact.
    const QString now = nowText();
    if (now > m_position.changedAt) m_position.changedAt = now;
    return {++m_position.seq, m_position.changedAt};
}

// Inserts the record or overwrites the one with the same id. The conflict clause updates the row
// in place, so it keeps its rowid and its place in the rowid order that records() and findBy()
// return.
void RecordTables::upsert(Collection collection, const EncodedRecord &record, qint64 seq,
                          const QString &changedAt)
{
    const QStringList members = indexedMembers(collection);
    std::string columns = "id, seq, changed_at, json", values = "?, ?, ?, ?",
                updates = "seq = excluded.seq, changed_at = excluded.changed_at, json = excluded.json";
    for (const QString &member : members) {
        const std::string name = member.toStdString();
        columns += ", " + name;
        values += ", ?";
        updates += ", " + name + " = excluded." + name;
    }
    auto &insert = statement("INSERT INTO " + tableOf(collection) + " (" + columns + ") VALUES (" + values +
                             ") ON CONFLICT (id) DO UPDATE SET " + updates);
    // These buffers are bound without copying, so they must stay alive and unchanged until exec()
    // has run.
    const QByteArray id = record.id.toUtf8();
    const QByteArray at = changedAt.toUtf8();
    QList<QByteArray> indexed;
    for (const QString &value : record.indexed)
        indexed.append(value.toUtf8());
    insert.bindNoCopy(1, id.constData());
    insert.bind(2, static_cast<int64_t>(seq));
    insert.bindNoCopy(3, at.constData());
    insert.bindNoCopy(4, record.json.constData());
    // Parameters 1 to 4 are the fixed columns, so members start at 5: for a work order asset_id is
    // 5 and assigned_to is 6. An empty value is bound as NULL.
    for (int i = 0; i < members.size(); ++i) {
        if (i < indexed.size() && !indexed.at(i).isEmpty())
            insert.bindNoCopy(5 + i, indexed.at(i).constData());
        else
            insert.bind(5 + i);
    }
    insert.exec();
}

// Saves a record under a new number. Saving an asset also renumbers its work orders, so a client
// that pulls changes receives them again after the asset: if the asset gets 58, its two orders get
// 59 and 60, in their former sequence. Their JSON stays as it is. Several statements run here, so
// only a surrounding begin() and commit() makes them one unit.
void RecordTables::put(Collection collection, const QJsonObject &record)
{
    const auto [seq, changedAt] = nextChange();
    upsert(collection, encodeRecord(collection, record), seq, changedAt);
    if (collection != Collection::Assets) return;
    // The ids are collected first, because updating rows that a running SELECT is still reading
    // could change what it returns.
    QList<QByteArray> orders;
    auto &select = statement("SELECT id FROM work_orders WHERE asset_id = ? ORDER BY seq");
    select.bind(1, record.value("id").toString().toStdString());
    while (select.executeStep())
        orders.append(columnBytes(select.getColumn(0)));
    for (const QByteArray &order : orders) {
        const auto [orderSeq, orderAt] = nextChange();
        auto &move = statement("UPDATE work_orders SET seq = ?, changed_at = ? WHERE id = ?");
        move.bind(1, static_cast<int64_t>(orderSeq));
        move.bind(2, orderAt.toStdString());
        move.bind(3, order.toStdString());
        move.exec();
    }
}

std::optional<QJsonObject> RecordTables::record(Collection collection, const QString &id)
{
    auto &select = statement("SELECT json FROM " + tableOf(collection) + " WHERE id = ?");
    select.bind(1, id.toStdString());
    if (!select.executeStep()) return std::nullopt;
    return parseObject(select.getColumn(0));
}

QList<QJsonObject> RecordTables::records(Collection collection)
{
    QList<QJsonObject> rows;
    for (const QByteArray &text : recordTexts(collection))
        rows.append(QJsonDocument::fromJson(text).object());
    return rows;
}

// Rowid order is the order of first insertion; a later change to a record does not move it.
QList<QByteArray> RecordTables::recordTexts(Collection collection)
{
    QList<QByteArray> texts;
    auto &select = statement("SELECT json FROM " + tableOf(collection) + " ORDER BY rowid");
    while (select.executeStep())
        texts.append(columnBytes(select.getColumn(0)));
    return texts;
}

int RecordTables::count(Collection collection)
{
    auto &select = statement("SELECT COUNT(*) FROM " + tableOf(collection));
    // COUNT(*) yields a row even for an empty table, so the result of the step needs no check.
    select.executeStep();
    return select.getColumn(0).getInt();
}

QList<QJsonObject> RecordTables::findBy(Collection collection, const QString &member, const QString &value)
{
    // A column name cannot be a bound parameter and goes into the SQL as text, so only the names
    // listed for this collection are let through.
    if (!indexedMembers(collection).contains(member))
        throw std::logic_error("look-up by a member that has no column");
    QList<QJsonObject> rows;
    auto &select = statement("SELECT json FROM " + tableOf(collection) + " WHERE " + member.toStdString() +
                             " = ? ORDER BY rowid");
    // Empty members are stored as NULL, which equals nothing in SQL, so searching for an empty
    // value finds no rows.
    select.bind(1, value.toStdString());
    while (select.executeStep())
        rows.append(parseObject(select.getColumn(0)));
    return rows;
}

// Nothing makes QR codes unique; among duplicates the asset inserted first wins.
std::optional<QJsonObject> RecordTables::assetByQr(const QString &qrCode)
{
    const QList<QJsonObject> assets = findBy(Collection::Assets, QStringLiteral("qr_code"), qrCode);
    if (assets.isEmpty()) return std::nullopt;
    return assets.first();
}

void RecordTables::log(const QString &kind, const QString &userId, const QJsonValue &body)
{
    auto &insert = statement("INSERT INTO received (kind, user_id, received_at, body) VALUES (?, ?, ?, ?)");
    insert.bind(1, kind.toStdString());
    insert.bind(2, userId.toStdString());
    insert.bind(3, nowText().toStdString());
    // Wrapped in an object because a JSON document needs an object or array at the top, while a
    // body may be any value. logEntries() unwraps it again.
    insert.bind(4, compact(QJsonObject{{"body", body}}).toStdString());
    insert.exec();
}

QList<LogEntry> RecordTables::logEntries(const QString &kind)
{
    QList<LogEntry> entries;
    auto &select = statement("SELECT user_id, received_at, body FROM received WHERE kind = ? ORDER BY n");
    select.bind(1, kind.toStdString());
    while (select.executeStep())
        entries.append({kind, columnText(select.getColumn(0)), columnText(select.getColumn(1)),
                        parseObject(select.getColumn(2)).value("body")});
    return entries;
}

// Merges the two tables by number into one page. With limit 2, assets 5 and 9 and orders 6 and 7,
// the page holds 5 and 6, hasMore is set and the end is 6, so the next call starts at 7. An empty
// `assignedTo` selects all orders. `limit` must be at least 1, so that a page with more to follow
// has a last row to end at.
ChangePage RecordTables::changesAfter(qint64 afterSeq, int limit, const QString &assignedTo)
{
    struct Change {
        qint64 seq;
        QString changedAt;
        QByteArray json;
    };
    const auto read = [](SQLite::Statement &select) {
        QList<Change> changes;
        while (select.executeStep())
            changes.append({select.getColumn(0).getInt64(), columnText(select.getColumn(1)),
                            columnBytes(select.getColumn(2))});
        return changes;
    };
    // One more than a page of each: whatever is left over after the merge means another page follows.
    auto &assetQuery =
        statement("SELECT seq, changed_at, json FROM assets WHERE seq > ? ORDER BY seq LIMIT ?");
    assetQuery.bind(1, static_cast<int64_t>(afterSeq));
    assetQuery.bind(2, limit + 1);
    const QList<Change> assets = read(assetQuery);
    auto &orderQuery = statement("SELECT seq, changed_at, json FROM work_orders WHERE seq > ?1 AND "
                                 "(?2 = '' OR assigned_to = ?2) ORDER BY seq LIMIT ?3");
    orderQuery.bind(1, static_cast<int64_t>(afterSeq));
    orderQuery.bind(2, assignedTo.toStdString());
    orderQuery.bind(3, limit + 1);
    const QList<Change> orders = read(orderQuery);

    ChangePage page;
    qsizetype a = 0, o = 0;
    const Change *last = nullptr;
    while (page.assets.size() + page.workOrders.size() < limit && (a < assets.size() || o < orders.size())) {
        if (o >= orders.size() || (a < assets.size() && assets.at(a).seq < orders.at(o).seq)) {
            last = &assets.at(a++);
            page.assets.append(last->json);
        } else {
            last = &orders.at(o++);
            page.workOrders.append(last->json);
        }
    }
    page.hasMore = a < assets.size() || o < orders.size();
    // A final page ends at the register's own position, not at its last row: the numbers in
    // between belong to other collections or to orders left out by the filter, and need not be
    // scanned again.
    page.end = page.hasMore ? RegisterPosition{m_position.epoch, last->seq, last->changedAt} : m_position;
    return page;
}

RegisterPosition RecordTables::position() const
{
    return m_position;
}

// The number of the last change made at or before the time, or 0 if there is none. Times never
// fall as numbers rise, so everything above the result is later. The time must be written in the
// format of nowText(), as the comparison is by text.
qint64 RecordTables::seqAt(const QString &utcTime)
{
    qint64 seq = 0;
    for (Collection collection : allCollections()) {
        auto &select = statement("SELECT MAX(seq) FROM " + tableOf(collection) + " WHERE changed_at <= ?");
        select.bind(1, utcTime.toStdString());
        // MAX() over no rows still returns one row, holding NULL.
        if (select.executeStep() && !select.getColumn(0).isNull())
            seq = std::max<qint64>(seq, select.getColumn(0).getInt64());
    }
    return seq;
}

// Numbers the records in list order but gives them all the position's present time, without
// reading the clock. Unlike put() it does not renumber the work orders of an asset.
void RecordTables::insertFresh(Collection collection, const QList<EncodedRecord> &records)
{
    for (const EncodedRecord &record : records)
        upsert(collection, record, ++m_position.seq, m_position.changedAt);
}

// Trades recovery for speed: with the journal off, rollback() cannot undo a load that fails. Call
// it outside a transaction, where the journal mode can change, and follow it with endBulkLoad() to
// restore the settings made on opening.
void RecordTables::beginBulkLoad()
{
    m_statements.clear(); // the journal mode cannot change while statements are pending
    m_db->exec("PRAGMA journal_mode = OFF");
    m_db->exec("PRAGMA synchronous = OFF");
}

void RecordTables::endBulkLoad()
{
    m_statements.clear();
    m_db->exec("PRAGMA journal_mode = WAL");
    m_db->exec("PRAGMA synchronous = NORMAL");
}

// IMMEDIATE takes the write lock at once, so a competing writer shows up here and not halfway
// through the changes. Transactions do not nest.
void RecordTables::begin()
{
    m_db->exec("BEGIN IMMEDIATE");
}

void RecordTables::commit()
{
    m_db->exec("COMMIT");
}

void RecordTables::rollback()
{
    m_db->exec("ROLLBACK");
    // Resetting a statement whose last step failed reports that error again, so the cache is
    // emptied before loadPosition() prepares its queries afresh.
    m_statements.clear();
    loadPosition(); // the numbers handed out inside the transaction are void
}
