/*
 * Sorts the rows of one space into lists keyed by tag key and moves them between these lists as a
 * sweep goes on. installAssets fills expected and untagged, read takes a row from expected to
 * found while running is set, and stop turns what is left of expected into missing. Hand
 * verifications are kept apart as asset ids, so verifying moves no row; the filtering methods
 * combine both when asked.
 */
#include "features/sweep/sweep_session.h"

#include "core/rfid_service.h"

QString SweepSession::assetId(const AssetRow &row)
{
    return row.value(QStringLiteral("id")).toString();
}

QString SweepSession::assetTagKey(const AssetRow &row)
{
    return RFIDService::tagKey(row.value(QStringLiteral("rfid_tag")).toString());
}

void SweepSession::installAssets(const QList<AssetRow> &rows, bool keepFindings)
{
    // Assets already found or missing, by id, with the tag key they are listed under: they keep their
    // place and take the fresh row (a synchronisation may have changed their status meanwhile).
    QHash<QString, std::pair<RowsByTag *, QString>> placed;
    // Without keepFindings the map stays empty and each row is sorted afresh; found and missing
    // themselves are not emptied here.
    if (keepFindings) {
        found.forEach([&](const QString &key, const AssetRow &row) {
            placed.insert(assetId(row), {&found, key});
        });
        missing.forEach([&](const QString &key, const AssetRow &row) {
            placed.insert(assetId(row), {&missing, key});
        });
    }
    expected.clear();
    untagged.clear();
    for (const AssetRow &row : rows) {
        if (const auto it = placed.constFind(assetId(row)); it != placed.cend()) {
            // The old key is used even if the fresh row carries another tag, so an asset retagged
            // meanwhile is updated in place and not listed twice.
            it->first->insertOrAssign(it->second, row);
            continue;
        }
        const QString key = assetTagKey(row);
        if (key.isEmpty()) {
            untagged.append(row);
        } else if (!keepFindings || (!found.contains(key) && !missing.contains(key))) {
            // When findings are kept, a key that a found or missing asset already holds is passed
            // over, so that one tag is not expected and found at once.
            expected.insertOrAssign(key, row);
        }
    }
}

void SweepSession::clearFindings()
{
    found.clear();
    unexpected.clear();
    missing.clear();
    verified.clear();
    running = false;
}

void SweepSession::clearAll()
{
    clearFindings();
    expected.clear();
    untagged.clear();
}

SweepSession::ReadOutcome SweepSession::read(const QString &tag, QString *keyOut, AssetRow *foundRow)
{
    if (!running) return ReadOutcome::Ignored;
    const QString key = RFIDService::tagKey(tag);
    if (keyOut) *keyOut = key;
    if (key.isEmpty()) return ReadOutcome::Ignored; // a blank event names no tag
    // take tests and removes in one step, so only the first read of a tag gets its row. With A
    // expected, reading A, A, B gives Found, Repeated, Unexpected.
    if (std::optional<AssetRow> row = expected.take(key)) {
        if (foundRow) *foundRow = *row;
        found.insertOrAssign(key, std::move(*row));
        return ReadOutcome::Found;
    }
    if (found.contains(key) || unexpected.contains(key)) return ReadOutcome::Repeated;
    unexpected.insertOrAssign(key, true);
    return ReadOutcome::Unexpected;
}

void SweepSession::stop()
{
    running = false;
    // Missing is replaced, not extended. A second call would find expected empty and leave missing
    // empty too, so call this once per run.
    missing = expected;
    expected.clear();
}

bool SweepSession::wasFound(const QString &id) const
{
    bool result = false;
    // found is keyed by tag, not by asset id, so this walks the whole list.
    found.forEach([&](const QString &, const AssetRow &row) { result = result || assetId(row) == id; });
    return result;
}

void SweepSession::setVerified(const QString &assetId, bool verifiedNow)
{
    if (verifiedNow)
        verified.insertOrAssign(assetId, true);
    else
        verified.take(assetId);
}

QList<AssetRow> SweepSession::unverified(const QList<AssetRow> &rows) const
{
    if (verified.isEmpty()) return rows;
    QList<AssetRow> result;
    result.reserve(rows.size());
    for (const AssetRow &row : rows) {
        if (!verified.contains(assetId(row))) result.append(row);
    }
    return result;
}

qsizetype SweepSession::filteredMissingCount() const
{
    // Counts in place what filteredMissing would list, without building the lists.
    qsizetype count = 0;
    missing.forEach([&](const QString &, const AssetRow &row) {
        if (!verified.contains(assetId(row))) ++count;
    });
    return count;
}

QList<AssetRow> SweepSession::manuallyVerifiedList() const
{
    QList<AssetRow> result;
    if (verified.isEmpty()) return result;
    // found is not visited, so an asset that was verified and later read drops out of this list.
    const auto collect = [&](const QString &, const AssetRow &row) {
        if (verified.contains(assetId(row))) result.append(row);
    };
    missing.forEach(collect);
    expected.forEach(collect);
    for (const AssetRow &row : untagged)
        collect({}, row);
    return result;
}

std::optional<AssetRow> SweepSession::verifiableRow(const QString &id) const
{
    std::optional<AssetRow> result;
    const auto match = [&](const QString &, const AssetRow &row) {
        if (!result && assetId(row) == id) result = row;
    };
    missing.forEach(match);
    expected.forEach(match);
    for (const AssetRow &row : untagged)
        match({}, row);
    return result;
}
