#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <utility>
#include <vector>

// A hash that remembers insertion order, with O(1) lookup, append and removal (removed slots are
// skipped and compacted away once they outnumber the live ones). A sweep moves thousands of rows from
// one of these to another while reads pour in, so no operation may walk the whole list.
template <typename V> class OrderedHash {
public:
    bool contains(const QString &key) const { return m_index.contains(key); }
    qsizetype size() const { return m_index.size(); }
    bool isEmpty() const { return m_index.isEmpty(); }

    const V *find(const QString &key) const
    {
        const auto it = m_index.constFind(key);
        return it == m_index.cend() ? nullptr : &m_slots[static_cast<size_t>(*it)].value;
    }

    // A new key goes last; a key already present keeps its place and takes the new value.
    void insertOrAssign(const QString &key, V value)
    {
        if (const auto it = m_index.constFind(key); it != m_index.cend()) {
            m_slots[static_cast<size_t>(*it)].value = std::move(value);
            return;
        }
        m_index.insert(key, static_cast<qsizetype>(m_slots.size()));
        m_slots.push_back({key, std::move(value), true});
    }

    std::optional<V> take(const QString &key)
    {
        const auto it = m_index.constFind(key);
        if (it == m_index.cend()) return std::nullopt;
        Slot &slot = m_slots[static_cast<size_t>(*it)];
        m_index.erase(it);
        slot.live = false;
        std::optional<V> value(std::move(slot.value));
        slot.value = V();
        if (++m_dead > 32 && m_dead > static_cast<qsizetype>(m_slots.size()) / 2) compact();
        return value;
    }

    void clear()
    {
        m_slots.clear();
        m_index.clear();
        m_dead = 0;
    }

    // f(key, value) for every entry, in insertion order.
    template <typename F> void forEach(F f) const
    {
        for (const Slot &slot : m_slots) {
            if (slot.live) f(slot.key, slot.value);
        }
    }

    QList<V> values() const
    {
        QList<V> result;
        result.reserve(size());
        forEach([&result](const QString &, const V &value) { result.append(value); });
        return result;
    }

    QStringList keys() const
    {
        QStringList result;
        result.reserve(size());
        forEach([&result](const QString &key, const V &) { result.append(key); });
        return result;
    }

private:
    struct Slot {
        QString key;
        V value;
        bool live;
    };

    void compact()
    {
        std::vector<Slot> kept;
        kept.reserve(static_cast<size_t>(m_index.size()));
        for (Slot &slot : m_slots) {
            if (!slot.live) continue;
            m_index[slot.key] = static_cast<qsizetype>(kept.size());
            kept.push_back(std::move(slot));
        }
        m_slots = std::move(kept);
        m_dead = 0;
    }

    std::vector<Slot> m_slots;
    QHash<QString, qsizetype> m_index;
    qsizetype m_dead = 0;
};

using AssetRow = QVariantMap;
using RowsByTag = OrderedHash<AssetRow>;
using OrderedKeys = OrderedHash<bool>;

// The findings of one room sweep: the space's assets sorted into expected, found, missing and untagged,
// the unexpected tags and the hand verifications. No UI and no database.
class SweepSession {
public:
    enum class ReadOutcome { Ignored, Repeated, Found, Unexpected };

    static QString assetId(const AssetRow &row);
    static QString assetTagKey(const AssetRow &row);

    // Splits the space's rows: a tag key puts a row into expected (a later row with the same key takes
    // the earlier one's place), anything else into untagged. Assets already found or missing stay where
    // they are, so that a reload never lists an asset twice, and take their fresh row.
    void installAssets(const QList<AssetRow> &rows, bool keepFindings);
    // Empties everything but the space's assets (a new space or a new start).
    void clearFindings();
    void clearAll();

    // Moves an expected asset to found, or records an unknown tag. Only while running.
    ReadOutcome read(const QString &tag, QString *keyOut = nullptr, AssetRow *foundRow = nullptr);
    // Whatever was not read is missing now.
    void stop();

    bool isVerified(const QString &assetId) const { return verified.contains(assetId); }
    bool wasFound(const QString &assetId) const;
    void setVerified(const QString &assetId, bool verifiedNow);

    QList<AssetRow> filteredExpected() const { return unverified(expected.values()); }
    QList<AssetRow> filteredMissing() const { return unverified(missing.values()); }
    QList<AssetRow> filteredUntagged() const { return unverified(untagged); }
    qsizetype filteredMissingCount() const;
    // Verified rows of missing, then expected, then untagged.
    QList<AssetRow> manuallyVerifiedList() const;
    // The first row with that id among missing, expected and untagged (the rows a hand verification
    // submits).
    std::optional<AssetRow> verifiableRow(const QString &assetId) const;

    RowsByTag expected;
    RowsByTag found;
    OrderedKeys unexpected;
    RowsByTag missing;
    QList<AssetRow> untagged;
    OrderedKeys verified;
    bool running = false;

private:
    QList<AssetRow> unverified(const QList<AssetRow> &rows) const;
};
