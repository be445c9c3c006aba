#include "core/asset_search_rows.h"

#include "core/database.h"
#include "core/database_statement.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Each row comes with its place in the list, so it needs no sorting: sorting would copy every column.
const QByteArray kRowsById =
    QByteArrayLiteral("SELECT j.key, a.* FROM json_each(?1) j CROSS JOIN assets a ON a.rowid = j.value");

// Texts a column repeats from row to row (a category, a status, a date) are made once per search and
// shared: allocating each copy anew costs more than reading the rows.
class SharedTexts {
public:
    explicit SharedTexts(int columns) : m_columns(std::size_t(columns)) {}

    QString text(int column, QByteArrayView utf8)
    {
        if (utf8.size() > kLongest) return QString::fromUtf8(utf8);
        const std::string_view bytes(utf8.data(), std::size_t(utf8.size()));
        auto &known = m_columns[std::size_t(column)];
        if (const auto found = known.find(bytes); found != known.end()) return found->second;
        return known.emplace(std::string(bytes), QString::fromUtf8(utf8)).first->second;
    }

private:
    static constexpr int kLongest = 64;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::vector<std::unordered_map<std::string, QString, Hash, std::equal_to<>>> m_columns;
};

QVariant valueOf(const DbReader::Value &value, int column, SharedTexts &texts)
{
    switch (value.type()) {
    case SQLITE_INTEGER:
        return value.int64();
    case SQLITE_FLOAT:
        return value.real();
    case SQLITE_TEXT:
        return texts.text(column, value.text());
    case SQLITE_BLOB:
        return value.blob().toByteArray();
    default:
        return {};
    }
}

} // namespace

namespace AssetSearchRows {

QByteArray jsonList(const QList<qint64> &rowids)
{
    QByteArray list = "[";
    for (const qint64 rowid : rowids) {
        if (list.size() > 1) list += ',';
        list += QByteArray::number(rowid);
    }
    return list + ']';
}

// Built as AppDatabase::query builds rows, but with the column names looked up once: the keys of every
// row are the same, so each row starts as a copy of the first.
QList<QVariantMap> read(AppDatabase &db, const QList<qint64> &rowids)
{
    if (rowids.isEmpty()) return {};
    const QByteArray json = jsonList(rowids);
    DbReader reader(db.handle().getHandle(), kRowsById);
    reader.bindText(1, json);
    // Column 0 is the place; the row's own columns follow.
    const int count = reader.columnCount();
    QStringList names;
    QVariantMap blank;
    for (int i = 1; i < count; ++i) {
        names.append(reader.columnName(i));
        blank.insert(names.last(), QVariant());
    }
    // For each key in the map's order, the column it comes from (the last of equal names, as insert keeps).
    QList<int> columnOf;
    for (auto it = blank.cbegin(); it != blank.cend(); ++it)
        columnOf.append(int(names.lastIndexOf(it.key())) + 1);
    QList<QVariantMap> placed(rowids.size());
    // A row deleted since its rowid was found leaves its place empty.
    QList<bool> filled(rowids.size(), false);
    SharedTexts texts(count);
    while (reader.step()) {
        const qsizetype place = reader.int64(0);
        QVariantMap &row = placed[place];
        row = blank;
        filled[place] = true;
        auto column = columnOf.cbegin();
        for (auto it = row.begin(); it != row.end(); ++it, ++column)
            *it = valueOf(reader.value(*column), *column, texts);
    }
    QList<QVariantMap> rows;
    rows.reserve(rowids.size());
    for (qsizetype i = 0; i < placed.size(); ++i) {
        if (filled.at(i)) rows.append(std::move(placed[i]));
    }
    return rows;
}

} // namespace AssetSearchRows
