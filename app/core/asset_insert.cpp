/*
 * Writes asset records into the assets table through one prepared statement. The constructor
 * checks the record's columns against the table and fixes their order; insert then binds each
 * visited field by its position, runs the statement and resets it for the next record.
 */
#include "core/asset_insert.h"

#include "core/database.h"
#include "core/database_statement.h"

#include <type_traits>

AssetInsert::AssetInsert(sqlite3 *db, const QStringList &tableColumns)
{
    QStringList names, marks;
    // Placeholders follow columnNames(), and insert binds by the column number from visitColumns,
    // so the two orders must agree.
    for (const QLatin1String name : Asset::columnNames()) {
        if (!tableColumns.contains(name))
            throw DatabaseException(QStringLiteral("unknown column '%1' in table 'assets'").arg(name));
        names.append(QLatin1Char('"') + name + QLatin1Char('"'));
        marks.append(QStringLiteral("?"));
    }
    m_statement = std::make_unique<DbStatement>(
        db, QStringLiteral("INSERT OR REPLACE INTO \"assets\" (%1) VALUES (%2)")
                .arg(names.join(QLatin1String(", ")), marks.join(QLatin1String(", "))));
}

// Defined here, where DbStatement is a complete type, as unique_ptr needs to delete it.
AssetInsert::~AssetInsert() = default;

void AssetInsert::insert(const Asset &asset)
{
    asset.visitColumns([this](std::size_t column, const auto &value) {
        using Value = std::decay_t<decltype(value)>;
        // SQLite numbers placeholders from 1, the visitor from 0.
        const int index = int(column) + 1;
        if constexpr (std::is_same_v<Value, QString>) {
            bindText(index, value, m_texts[column]);
        } else if constexpr (std::is_same_v<Value, std::optional<QString>>) {
            if (value)
                bindText(index, *value, m_texts[column]);
            else
                m_statement->bindNull(index);
        } else if constexpr (std::is_same_v<Value, qint64>) {
            m_statement->bindInt64(index, value);
        } else {
            // A field of a new type stops the build here instead of being bound as a double.
            static_assert(std::is_same_v<Value, double>);
            m_statement->bindDouble(index, value);
        }
    });
    m_statement->step();
    // SQLite refuses new bindings on a statement that has been stepped but not reset.
    m_statement->reset();
}

void AssetInsert::bindText(int index, const QString &text, std::string &bytes)
{
    // Register texts are mostly ASCII, which is its own UTF-8; the readers refused lone surrogates, so
    // the rest converts exactly.
    bytes.resize(std::size_t(text.size()));
    const QChar *from = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // For "Café" the first three characters are copied, then "é" makes the whole text convert
        // again, replacing them with five bytes.
        if (from[i].unicode() >= 0x80) {
            const QByteArray utf8 = text.toUtf8();
            bytes.assign(utf8.constData(), std::size_t(utf8.size()));
            break;
        }
        bytes[std::size_t(i)] = char(from[i].unicode());
    }
    m_statement->bindUtf8(index, bytes.data(), qsizetype(bytes.size()));
}
