/*
 * Drives a simulated reader with the tags of the local register. refreshRooms() fills the room
 * list, chooseRoom() hands the reader one room's tags, and the other tag actions change single
 * tags. Which tags are in range, and how strongly they answer, is asked of the reader; m_tags
 * keeps just the listing, so a tag taken out of range stays listed and can be put back.
 */
#include "ui/simulator/reader_simulator_panel.h"

#include "core/database.h"
#include "core/epc_codec.h"
#include "core/errors.h"
#include "platform/simulated_reader.h"

#include <algorithm>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSimulatorPanel, "velquin.reader.panel")

ReaderSimulatorPanel::ReaderSimulatorPanel(std::shared_ptr<SimulatedReader> reader, QObject *parent)
    : QObject(parent), m_reader(std::move(reader))
{
    refreshRooms();
}

void ReaderSimulatorPanel::refreshRooms()
{
    QVariantList rooms;
    try {
        // COALESCE turns a null tag into an empty text and TRIM strips spaces, so neither null nor
        // blank tags are counted. The inner joins leave out a space without a floor or property.
        const auto rows = AppDatabase::instance().query(QStringLiteral(
            "SELECT s.id AS id, s.name AS name, f.level AS level, p.code AS code, "
            "(SELECT COUNT(*) FROM assets a WHERE a.space_id = s.id AND TRIM(COALESCE(a.rfid_tag, '')) <> '') "
            "AS tagged FROM spaces s JOIN floors f ON f.id = s.floor_id JOIN properties p ON p.id = f.property_id "
            "ORDER BY p.code, f.level, s.name"));
        for (const QVariantMap &row : rows) {
            const QString label = QStringLiteral("%1 - %2 - %3")
                                      .arg(row.value(QStringLiteral("code")).toString(),
                                           EpcCodec::formatFloorLevel(row.value(QStringLiteral("level")).toInt()),
                                           row.value(QStringLiteral("name")).toString());
            rooms.append(QVariantMap{{QStringLiteral("id"), row.value(QStringLiteral("id"))},
                                     {QStringLiteral("label"), label},
                                     {QStringLiteral("tagged"), row.value(QStringLiteral("tagged"))}});
        }
    } catch (const std::exception &error) {
        qCWarning(lcSimulatorPanel).noquote() << "Rooms unavailable:" << errorText(error);
    }
    // Assigned after a failure too: the list is then empty, where chooseRoom() keeps its old
    // state.
    m_rooms = rooms;
    emit roomsChanged();
}

void ReaderSimulatorPanel::chooseRoom(const QString &spaceId)
{
    QList<Tag> tags;
    try {
        const auto rows = AppDatabase::instance().query(
            QStringLiteral("SELECT name, rfid_tag FROM assets WHERE space_id = ? AND "
                           "TRIM(COALESCE(rfid_tag, '')) <> '' ORDER BY name"),
            {spaceId});
        for (const QVariantMap &row : rows)
            tags.append({row.value(QStringLiteral("rfid_tag")).toString().trimmed(),
                         row.value(QStringLiteral("name")).toString(), false});
    } catch (const std::exception &error) {
        qCWarning(lcSimulatorPanel).noquote() << "Room unavailable:" << errorText(error);
        // Leaves before the reader or a member is touched, so the previous room stays whole.
        return;
    }
    QMap<QString, int> inRange;
    // Spreads the strengths from -40 down to -69: the first five tags get -40, -47, -54, -61 and
    // -68, the sixth wraps to -45 (35 % 30 = 5).
    for (int i = 0; i < tags.size(); ++i) inRange.insert(tags[i].epc, -40 - (i * 7) % 30);
    m_reader->setTags(inRange);
    m_tags = tags;
    m_roomId = spaceId;
    // Emitted after reader, list and room id are all updated, because tags() reads both the list
    // and the reader.
    emit roomChanged();
    emit tagsChanged();
}

QVariantList ReaderSimulatorPanel::tags() const
{
    const QStringList inRange = m_reader->tagsInRange();
    QVariantList list;
    // Where the reader gives no strength, -55 stands in, the value setInRange() also uses to bring
    // a tag back.
    for (const Tag &tag : m_tags)
        list.append(QVariantMap{{QStringLiteral("epc"), tag.epc},
                                {QStringLiteral("label"), tag.label},
                                {QStringLiteral("inRange"), inRange.contains(tag.epc)},
                                {QStringLiteral("foreign"), tag.foreign},
                                {QStringLiteral("rssi"), m_reader->rssi(tag.epc).value_or(-55)}});
    return list;
}

int ReaderSimulatorPanel::inRangeCount() const
{
    return int(m_reader->tagsInRange().size());
}

void ReaderSimulatorPanel::setInRange(const QString &epc, bool inRange)
{
    if (inRange)
        m_reader->addTag(epc, -55);
    else
        m_reader->removeTag(epc);
    emit tagsChanged();
}

void ReaderSimulatorPanel::setStrength(const QString &epc, int rssi)
{
    // A tag without a strength is left alone, so this cannot bring one into range. Others are
    // clamped: -10 becomes -25, -100 becomes -90.
    if (!m_reader->rssi(epc)) return;
    m_reader->setRssi(epc, std::clamp(rssi, weakestRssi, strongestRssi));
    emit tagsChanged();
}

QString ReaderSimulatorPanel::addForeignTag()
{
    // Runs on when chooseRoom() drops the foreign tags from the list, so later ones get new
    // numbers: the first code ends in 900001, the next in 900002.
    ++m_foreignCount;
    // Property 4095 is beyond what the demo register uses, so no asset carries it.
    const QString epc = EpcCodec::generate({4095, 1, 1, 10, 900000 + m_foreignCount});
    m_tags.append({epc, QStringLiteral("Foreign tag %1").arg(m_foreignCount), true});
    m_reader->addTag(epc, -60);
    emit tagsChanged();
    return epc;
}

void ReaderSimulatorPanel::pressTrigger()
{
    // Set before the reader is told, so code run synchronously by the press already sees the new
    // state.
    m_triggerPressed = true;
    m_reader->pressTrigger();
    emit triggerChanged();
}

void ReaderSimulatorPanel::releaseTrigger()
{
    m_triggerPressed = false;
    m_reader->releaseTrigger();
    emit triggerChanged();
}

std::pair<QRect, QRect> ReaderSimulatorPanel::sideBySide(const QRect &area, const QSize &app, const QSize &panel)
{
    constexpr int gap = 16;
    constexpr int appMinimum = 640;
    // With an area 1200 wide, an app of 1000 and a panel of 400, the panel keeps 400 (544 are free
    // beside the minimum) and the app gets 784. At 900 the panel shrinks to 244 and the app gets
    // 640; at 600 the panel has no width and the app gets 584.
    const int panelWidth = std::min(panel.width(), std::max(0, area.width() - appMinimum - gap));
    const int appWidth = std::min(app.width(), area.width() - panelWidth - gap);
    const QRect appRect(area.x(), area.y(), appWidth, std::min(app.height(), area.height()));
    const QRect panelRect(area.x() + appWidth + gap, area.y(), panelWidth,
                          std::min(panel.height(), area.height()));
    return {appRect, panelRect};
}
