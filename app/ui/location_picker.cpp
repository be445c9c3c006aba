/*
 * Drives the choice of a property, floor and space from three queries. Choosing a property clears
 * the floor and space and reads its floors; choosing a floor clears the space and reads its
 * spaces; choosing a space runs no query and calls the owner. Reads are coroutines that may finish
 * after the picker is gone or another choice was made. Each therefore checks a guarded pointer
 * before storing rows, and the floor and space reads also check a generation number.
 */
#include "ui/location_picker.h"

#include "core/database.h"
#include "core/epc_codec.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLocationPicker, "velquin.location_picker")

namespace {

// One reader shared by all pickers; while it is empty, readRows queries the app database.
LocationPicker::RowReader &rowReader()
{
    static LocationPicker::RowReader reader;
    return reader;
}

const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");

QVariantMap option(const QVariant &value, const QString &label)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

} // namespace

LocationPicker::LocationPicker(Callback onLocationSelected, QObject *parent)
    : QObject(parent), m_onLocationSelected(std::move(onLocationSelected))
{
    // The constructor cannot await: the task starts at once and runs on without being held.
    loadProperties();
}

void LocationPicker::setRowReaderForTesting(RowReader reader)
{
    rowReader() = std::move(reader);
}

// Static, so it touches no picker that may have been deleted while it waits. An empty optional
// means the read failed, unlike an empty list, which means there were no rows.
QCoro::Task<std::optional<QList<QVariantMap>>> LocationPicker::readRows(QString sql, QVariantList params)
{
    std::optional<QList<QVariantMap>> rows;
    try {
        // Works on a copy, so replacing the shared reader during the await does not destroy the
        // one in use.
        if (const RowReader reader = rowReader()) {
            rows = co_await reader(sql, params);
        } else {
            rows = AppDatabase::instance().query(sql, params);
        }
    } catch (const std::exception &error) {
        qCDebug(lcLocationPicker) << "Location read failed:" << error.what();
    }
    co_return rows;
}

QCoro::Task<> LocationPicker::loadProperties()
{
    const Self self(this);
    const QString sql = QStringLiteral("SELECT * FROM properties");
    const QVariantList params;
    const std::optional<QList<QVariantMap>> rows = co_await readRows(sql, params);
    if (!self || !rows) co_return;
    self->m_properties = *rows;
    emit self->propertiesChanged();
}

QCoro::Task<> LocationPicker::reloadIfUnchosen()
{
    if (m_propertyId) co_return;
    co_await loadProperties();
}

QCoro::Task<> LocationPicker::restore(QString propertyId, QString floorId)
{
    if (propertyId.isEmpty()) co_return;
    const Self self(this);
    // Awaited before the floor is chosen, since selecting a property clears any chosen floor.
    co_await selectProperty(propertyId);
    // Another choice made meanwhile wins.
    if (!self || floorId.isEmpty() || self->m_propertyId != propertyId || self->m_floorId) co_return;
    co_await self->selectFloor(floorId);
}

void LocationPicker::onPropertySelected(const QString &id)
{
    if (!id.isEmpty()) selectProperty(id);
}

void LocationPicker::onFloorSelected(const QString &id)
{
    if (!id.isEmpty()) selectFloor(id);
}

QCoro::Task<> LocationPicker::selectProperty(QString id)
{
    m_propertyId = id;
    m_floorId.reset();
    m_spaceId.reset();
    m_floors.clear();
    m_spaces.clear();
    // On a new picker, choosing A and then B before A's floors arrive gives generations 1 and 2;
    // A's rows return with 1 and are dropped.
    const int generation = ++m_floorGeneration;
    // Drops a spaces read still running for a floor of the previous property.
    ++m_spaceGeneration;
    emit selectionChanged();
    // The property rows are unchanged, but propertyIndex notifies through this signal.
    emit propertiesChanged();
    emit floorsChanged();
    emit spacesChanged();

    const Self self(this);
    const QString sql = QStringLiteral("SELECT * FROM floors WHERE property_id = ?");
    const QVariantList params{id};
    const std::optional<QList<QVariantMap>> rows = co_await readRows(sql, params);
    if (!self || !rows || generation != self->m_floorGeneration) co_return;
    self->m_floors = *rows;
    emit self->floorsChanged();
}

QCoro::Task<> LocationPicker::selectFloor(QString id)
{
    m_floorId = id;
    m_spaceId.reset();
    m_spaces.clear();
    // The floor generation stays, because a floors read still running is for the same property.
    const int generation = ++m_spaceGeneration;
    emit selectionChanged();
    emit floorsChanged();
    emit spacesChanged();

    const Self self(this);
    const QString sql = QStringLiteral("SELECT * FROM spaces WHERE floor_id = ?");
    const QVariantList params{id};
    const std::optional<QList<QVariantMap>> rows = co_await readRows(sql, params);
    if (!self || !rows || generation != self->m_spaceGeneration) co_return;
    self->m_spaces = *rows;
    emit self->spacesChanged();
}

void LocationPicker::onSpaceSelected(const QString &id)
{
    if (id.isEmpty()) return;
    const int spaceIndex = indexOf(m_spaces, id);
    // Only a space in the loaded list counts, because its row supplies the name for the owner.
    if (spaceIndex < 0) return;
    const QString spaceName = m_spaces.at(spaceIndex).value(kName).toString();
    m_spaceId = id;
    emit selectionChanged();
    emit spacesChanged();

    const int propertyIndex = indexOf(m_properties, m_propertyId);
    const int floorIndex = indexOf(m_floors, m_floorId);
    // A missing property or floor row does not stop the choice: the owner gets an empty code or
    // level 0.
    const QString code = propertyIndex < 0
                             ? QString()
                             : m_properties.at(propertyIndex).value(QStringLiteral("code")).toString();
    const int level = floorIndex < 0 ? 0 : m_floors.at(floorIndex).value(QStringLiteral("level")).toInt();
    // Last: the owner may replace its start view, and this picker with it.
    const Callback callback = m_onLocationSelected;
    if (callback) callback(id, code, level, spaceName);
}

int LocationPicker::indexOf(const QList<QVariantMap> &rows, const std::optional<QString> &id)
{
    if (!id) return -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i).value(kId).toString() == *id) return int(i);
    }
    return -1;
}

// Keeps the row order, so propertyIndex also points into these options. A row with code "HQ" and
// name "Main" is labelled "HQ — Main".
QVariantList LocationPicker::propertyOptions() const
{
    QVariantList options;
    for (const QVariantMap &row : m_properties) {
        options.append(option(row.value(kId), row.value(QStringLiteral("code")).toString() +
                                                  QStringLiteral(" — ") + row.value(kName).toString()));
    }
    return options;
}

QVariantList LocationPicker::floorOptions() const
{
    QVariantList options;
    for (const QVariantMap &row : m_floors) {
        const QString level = EpcCodec::formatFloorLevel(row.value(QStringLiteral("level")).toInt());
        options.append(option(row.value(kId), level + QStringLiteral(" — ") + row.value(kName).toString()));
    }
    return options;
}

QVariantList LocationPicker::spaceOptions() const
{
    QVariantList options;
    for (const QVariantMap &row : m_spaces)
        options.append(option(row.value(kId), row.value(kName).toString()));
    return options;
}
