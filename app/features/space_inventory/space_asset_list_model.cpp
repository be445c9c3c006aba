/*
 * Turns a list of sections into the flat rows a view reads, finding row numbers by adding up the
 * sections above. The sections hold only keys; an asset's facts are looked up in the room's state
 * whenever data() is asked, so a change there has to be announced through refreshAsset().
 * Inserting and removing first announce the rows, then change the keys, and lastly bring the
 * heading's count up to date. The row numbers cached per asset are dropped whenever rows move.
 */
#include "features/space_inventory/space_asset_list_model.h"

#include "core/epc_codec.h"
#include "features/space_inventory/space_room_state.h"

// The state is borrowed, not copied: it has to outlive the model, since data() and roomPosition()
// read it later.
SpaceAssetListModel::SpaceAssetListModel(const SpaceRoomState *state, QObject *parent)
    : QAbstractListModel(parent), m_state(state)
{}

// A section without heading text never has a heading row. With text, the row is absent only while
// the section is empty and `hiddenWhenEmpty` is set, so a single insertion or removal can bring it
// or take it away.
bool SpaceAssetListModel::headingShown(const Section &section) const
{
    return !section.heading.isEmpty() && !(section.hiddenWhenEmpty && section.keys.isEmpty());
}

int SpaceAssetListModel::rowsOf(int section) const
{
    const Section &s = m_sections.at(section);
    return int(s.keys.size()) + (headingShown(s) ? 1 : 0);
}

// The number of sections is a valid argument too and gives the total row count. Two sections with
// headings over 2 and 1 keys start at rows 0 and 3, and the total is 5.
int SpaceAssetListModel::sectionStart(int section) const
{
    int start = 0;
    for (int s = 0; s < section; ++s)
        start += rowsOf(s);
    return start;
}

int SpaceAssetListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : sectionStart(int(m_sections.size()));
}

// Takes each section's rows off `row` until the rest falls inside one. With headings over 2 and 1
// keys, row 3 becomes 0 in the second section, its heading, and row 4 becomes 1, its key at offset
// 0. A row past the end gives -1 for both results.
void SpaceAssetListModel::locate(int row, int *section, int *offset) const
{
    for (int s = 0; s < m_sections.size(); ++s) {
        const int rows = rowsOf(s);
        if (row < rows) {
            *section = s;
            *offset = headingShown(m_sections.at(s)) ? row - 1 : row;
            return;
        }
        row -= rows;
    }
    *section = -1;
    *offset = -1;
}

QString SpaceAssetListModel::headingText(int section) const
{
    const Section &s = m_sections.at(section);
    return s.counted ? s.heading.arg(s.shownCount) : s.heading;
}

QVariant SpaceAssetListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    int section;
    int offset;
    locate(index.row(), &section, &offset);
    if (section < 0) return {};
    const Section &s = m_sections.at(section);
    // Section -1 was turned away above, so a negative offset can only mean the heading.
    if (offset < 0) {
        switch (role) {
        case KindRole:
            return QVariant::fromValue(Kind::Heading);
        case Qt::DisplayRole:
        case TitleRole:
            return headingText(section);
        case ColorRole:
            return s.color;
        default:
            return {};
        }
    }
    const QString &key = s.keys.at(offset);
    // Kind and colour come from the section alone, so they are answered even when the state does
    // not know the asset.
    if (role == KindRole) return QVariant::fromValue(s.lineKind);
    if (role == ColorRole) return s.color;
    if (s.lineKind == Kind::Tag) {
        switch (role) {
        case Qt::DisplayRole:
        case TitleRole: {
            const std::optional<DecodedEpc> decoded = EpcCodec::decode(key);
            // A tag that does not decode is shown by its key, which makes title and subtitle
            // equal.
            return decoded ? decoded->hyphenated : key;
        }
        case SubtitleRole:
            return key;
        default:
            return {};
        }
    }
    const AssetRow *asset = m_state->asset(key);
    if (!asset) return {};
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return AssetCardFacts::name(*asset);
    case SubtitleRole:
        return AssetCardFacts::qrCode(*asset);
    case AssetIdRole:
        return key;
    case RowRole:
        return *asset;
    case StatusRole:
        return AssetCardFacts::status(*asset);
    case StatusColorRole:
        return AssetCardFacts::statusColor(AssetCardFacts::status(*asset));
    case FoundRole:
        return m_state->found.contains(key);
    case ChipsRole:
        return AssetCardFacts::chips(m_state->found.contains(key), m_state->pendingAudits.contains(key),
                                     m_state->pendingCustody.contains(key),
                                     int(m_state->openWorkOrders.value(key).size()));
    case ImageUrlRole:
        return AssetCardFacts::imageUrl(*asset);
    default:
        return {};
    }
}

QHash<int, QByteArray> SpaceAssetListModel::roleNames() const
{
    return {{KindRole, "kind"},         {TitleRole, "title"},
            {SubtitleRole, "subtitle"}, {ColorRole, "colorName"},
            {AssetIdRole, "assetId"},   {RowRole, "row"},
            {StatusRole, "status"},     {StatusColorRole, "statusColor"},
            {FoundRole, "found"},       {ChipsRole, "chips"},
            {ImageUrlRole, "imageUrl"}};
}

// The reset makes a view read everything again, so the counts are set directly, without
// headingChanged().
void SpaceAssetListModel::setSections(QList<Section> sections)
{
    beginResetModel();
    m_sections = std::move(sections);
    for (Section &section : m_sections)
        section.shownCount = section.keys.size();
    m_rowsOfAsset.clear();
    endResetModel();
}

// Works on finished changes only: the row is computed from the current keys, so it must run after
// the end of an insertion or removal.
void SpaceAssetListModel::headingChanged(int section)
{
    m_sections[section].shownCount = m_sections.at(section).keys.size();
    if (!headingShown(m_sections.at(section))) return;
    const QModelIndex heading = index(sectionStart(section));
    emit dataChanged(heading, heading, {Qt::DisplayRole, TitleRole});
}

// An empty section with a hidden heading that starts at row 5 announces rows 5 to 6, heading and
// first key together. With its heading and 2 keys already shown, an insertion at position 2
// announces only row 5 + 1 + 2 = 8. The rows are computed before the key goes in, as the view
// still knows the old layout.
void SpaceAssetListModel::insertAt(int section, int position, const QString &key)
{
    Section &s = m_sections[section];
    const bool headingAppears = !headingShown(s) && !s.heading.isEmpty();
    const int first = sectionStart(section) + (headingAppears ? 0 : (headingShown(s) ? 1 : 0)) + position;
    m_rowsOfAsset.clear();
    beginInsertRows({}, first, first + (headingAppears ? 1 : 0));
    s.keys.insert(position, key);
    // A heading that appears is a new row, so its count must be right before the insertion ends;
    // no separate change signal follows.
    if (headingAppears) s.shownCount = s.keys.size();
    endInsertRows();
    if (!headingAppears) headingChanged(section);
}

// The mirror of insertAt(): when the last key of a `hiddenWhenEmpty` section goes, its heading
// goes in the same removal, for example rows 5 to 6. Otherwise one row goes and the heading's
// count is refreshed.
void SpaceAssetListModel::removeAt(int section, int position)
{
    Section &s = m_sections[section];
    const bool headingGoes = s.hiddenWhenEmpty && !s.heading.isEmpty() && s.keys.size() == 1;
    const int start = sectionStart(section);
    const int row = start + (headingShown(s) ? 1 : 0) + position;
    m_rowsOfAsset.clear();
    beginRemoveRows({}, headingGoes ? start : row, row);
    s.keys.removeAt(position);
    if (headingGoes) s.shownCount = 0;
    endRemoveRows();
    if (!headingGoes) headingChanged(section);
}

void SpaceAssetListModel::append(int section, const QString &key)
{
    insertAt(section, int(m_sections.at(section).keys.size()), key);
}

// Halves the range to find the first key that does not come before the asset in the room. For keys
// at room indexes 2, 5 and 9, target 5 gives position 1 and an exact match, while target 6 gives
// position 2 without one. The keys must be sorted by the state's indexOf(), or the result means
// nothing.
int SpaceAssetListModel::roomPosition(const QStringList &keys, const QString &assetId, bool *exact) const
{
    const int target = m_state->indexOf(assetId);
    qsizetype low = 0;
    qsizetype high = keys.size();
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (m_state->indexOf(keys.at(middle)) < target)
            low = middle + 1;
        else
            high = middle;
    }
    *exact = low < keys.size() && keys.at(low) == assetId;
    return int(low);
}

// An asset already in the section is left alone, so repeated finds add no second card.
void SpaceAssetListModel::insertInRoomOrder(int section, const QString &assetId)
{
    bool exact = false;
    const int position = roomPosition(m_sections.at(section).keys, assetId, &exact);
    if (!exact) insertAt(section, position, assetId);
}

// Set `roomOrder` only for a section sorted as roomPosition() needs; in any other, a key that is
// present can be missed and false returned. Without it the keys are searched one by one.
bool SpaceAssetListModel::remove(int section, const QString &key, bool roomOrder)
{
    const QStringList &keys = m_sections.at(section).keys;
    int position = -1;
    if (roomOrder) {
        bool exact = false;
        const int at = roomPosition(keys, key, &exact);
        if (exact) position = at;
    } else {
        position = int(keys.indexOf(key));
    }
    if (position < 0) return false;
    removeAt(section, position);
    return true;
}

// The first call after a structural change numbers the rows of all keys in one pass; later calls
// only look them up. An asset can stand in more than one section, hence a list of rows.
void SpaceAssetListModel::refreshAsset(const QString &assetId)
{
    if (m_rowsOfAsset.isEmpty()) {
        int row = 0;
        for (const Section &s : std::as_const(m_sections)) {
            if (headingShown(s)) ++row;
            for (const QString &key : s.keys)
                m_rowsOfAsset[key].append(row++);
        }
    }
    for (const int row : m_rowsOfAsset.value(assetId)) {
        // Only the found mark and the chips are announced, so a changed name, status or image does
        // not reach the view this way.
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, {FoundRole, ChipsRole});
    }
}
