/*
 * Maps flat list rows onto the per-section entry lists without storing any row numbers: each
 * position is recomputed from the list sizes. Readers go through locate(), which turns a row into
 * a section and an offset, and data() then answers from the heading or the entry there. Writers
 * work out the affected rows first, then change the lists between matching begin and end calls, so
 * that rowCount() agrees with what was announced. The counts in the headings are stored apart from
 * the lists and follow them in a step of their own.
 */
#include "features/sweep/sweep_models.h"

#include "core/epc_codec.h"

SweepResultsModel::SweepResultsModel(QObject *parent) : QAbstractListModel(parent) {}

// An empty section takes no row, not even for a heading. Three entries under a heading take four
// rows; the Empty section has no heading and takes as many rows as it has entries.
int SweepResultsModel::rowsOf(Section section) const
{
    const qsizetype entries = m_sections[section].size();
    return int(entries + (entries > 0 && hasHeading(section) ? 1 : 0));
}

// Also valid for an empty section, where it gives the row at which the section would appear, and
// for SectionCount, where it gives the total. With 2 found entries, 1 unexpected and nothing else,
// Unexpected starts at row 3 and the total is 5.
int SweepResultsModel::sectionStart(Section section) const
{
    int start = 0;
    for (int s = 0; s < section; ++s)
        start += rowsOf(Section(s));
    return start;
}

int SweepResultsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent must report zero rows.
    if (parent.isValid()) return 0;
    return sectionStart(SectionCount);
}

// offset -1 is the heading.
void SweepResultsModel::locate(int row, Section *section, int *offset) const
{
    // Subtracts each section's rows until the remainder falls inside one. With 2 found entries and
    // 1 unexpected, row 4 leaves 1 after Found's three rows, the empty sections take nothing off,
    // and 1 lands in Unexpected at offset 0. A row past the end gives SectionCount.
    for (int s = 0; s < SectionCount; ++s) {
        const int rows = rowsOf(Section(s));
        if (row < rows) {
            *section = Section(s);
            *offset = hasHeading(Section(s)) ? row - 1 : row;
            return;
        }
        row -= rows;
    }
    *section = SectionCount;
    *offset = -1;
}

namespace {

// The kind of tile each section holds, which also colours its heading.
SweepResultsModel::Kind kindOf(SweepResultsModel::Section section)
{
    using Model = SweepResultsModel;
    // Indexed by Section, so the order must follow that enum. StillExpected and Registered both
    // hold Expected tiles and therefore share a tone.
    static constexpr Model::Kind kinds[Model::SectionCount] = {
        Model::Kind::Found,   Model::Kind::Expected, Model::Kind::ManuallyVerified, Model::Kind::Unexpected,
        Model::Kind::Missing, Model::Kind::Expected, Model::Kind::Untagged,         Model::Kind::Empty};
    return kinds[section];
}

// Leaves out the kinds that have no asset row behind them: headings, unexpected tags and the empty
// note.
bool isAsset(SweepResultsModel::Kind kind)
{
    using Kind = SweepResultsModel::Kind;
    return kind == Kind::Found || kind == Kind::ManuallyVerified || kind == Kind::Missing ||
           kind == Kind::Expected || kind == Kind::Untagged;
}

} // namespace

QVariant SweepResultsModel::data(const QModelIndex &index, int role) const
{
    // Turns away an index that is invalid, has a parent, belongs to another model or lies outside
    // the current rows, so locate() gets a row it can place.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    Section section;
    int offset;
    locate(index.row(), &section, &offset);
    if (section == SectionCount) return {};
    // Answered ahead of the heading branch, so headings report their section too.
    if (role == SectionRole) return int(section);
    if (offset < 0) {
        switch (role) {
        case KindRole:
            return QVariant::fromValue(Kind::Heading);
        case Qt::DisplayRole:
        case TitleRole:
            // Uses the stored count rather than the list's size: after an insertion the two differ
            // until headingChanged() announces the new number.
            return headingText(section, m_headingCounts[section]);
        case ToneRole:
            return tone(kindOf(section));
        case IconRole:
            return QString();
        case VerifiableRole:
            return false;
        default:
            return {};
        }
    }
    const SweepEntry &entry = m_sections[section].at(offset);
    const QVariant name = entry.row.value(QStringLiteral("name"));
    const QString assetName = name.isNull() ? QStringLiteral("Unknown") : name.toString();
    switch (role) {
    case KindRole:
        return QVariant::fromValue(entry.kind);
    case Qt::DisplayRole:
    case TitleRole:
        if (entry.kind == Kind::Unexpected) return unexpectedTitle(entry.key);
        if (entry.kind == Kind::Empty) return QStringLiteral("No assets registered in this space.");
        return assetName;
    case SubtitleRole:
        if (entry.kind == Kind::Unexpected) return QStringLiteral("Hex: ") + entry.key;
        if (entry.kind == Kind::Untagged) return QStringLiteral("No RFID Tag Assigned");
        if (entry.kind == Kind::Empty) return QString();
        return tagSubtitle(entry.row.value(QStringLiteral("rfid_tag")));
    case PropertyRole:
        return entry.kind == Kind::Unexpected ? unexpectedProperty(entry.key) : QString();
    case TagRole:
        // An unexpected tag has no asset row, so its key serves as the tag. Manually verified and
        // untagged entries have the asset id as key, so for the other kinds the tag comes from the
        // row.
        return entry.kind == Kind::Unexpected ? entry.key : entry.row.value(QStringLiteral("rfid_tag"));
    case AssetIdRole:
        return entry.row.value(QStringLiteral("id"));
    case VerifiedRole:
        return entry.kind == Kind::ManuallyVerified;
    case RowRole:
        return entry.row;
    case ToneRole:
        return tone(entry.kind);
    case IconRole:
        return iconName(entry.kind);
    case VerifiableRole:
        return isAsset(entry.kind) && entry.kind != Kind::Found;
    default:
        return {};
    }
}

QString SweepResultsModel::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Heading:
        return QStringLiteral("heading");
    case Kind::Found:
        return QStringLiteral("found");
    case Kind::ManuallyVerified:
        return QStringLiteral("manually_verified");
    case Kind::Unexpected:
        return QStringLiteral("unexpected");
    case Kind::Missing:
        return QStringLiteral("missing");
    case Kind::Expected:
        return QStringLiteral("expected");
    case Kind::Untagged:
        return QStringLiteral("untagged");
    case Kind::Empty:
        return QStringLiteral("empty");
    }
    return {};
}

// Heading and Empty give an empty string. A heading still gets a colour, because data() passes the
// kind of its section's tiles instead of Heading.
QString SweepResultsModel::tone(Kind kind)
{
    switch (kind) {
    case Kind::Found:
        return QStringLiteral("success");
    case Kind::ManuallyVerified:
        return QStringLiteral("teal");
    case Kind::Unexpected:
    case Kind::Untagged:
        return QStringLiteral("warning");
    case Kind::Missing:
        return QStringLiteral("error");
    case Kind::Expected:
        return QStringLiteral("link");
    case Kind::Heading:
    case Kind::Empty:
        break;
    }
    return {};
}

QString SweepResultsModel::iconName(Kind kind)
{
    switch (kind) {
    case Kind::Found:
    case Kind::ManuallyVerified:
        return QStringLiteral("check_circle");
    case Kind::Unexpected:
        return QStringLiteral("warning");
    case Kind::Missing:
        return QStringLiteral("error");
    case Kind::Expected:
        return QStringLiteral("info");
    case Kind::Untagged:
        return QStringLiteral("label_off");
    case Kind::Heading:
    case Kind::Empty:
        break;
    }
    return {};
}

// QML delegates bind to these strings, so renaming one breaks bindings that the C++ build does not
// check. The map replaces the base class's default names.
QHash<int, QByteArray> SweepResultsModel::roleNames() const
{
    return {{KindRole, "kind"},         {TitleRole, "title"},
            {SubtitleRole, "subtitle"}, {PropertyRole, "propertyLine"},
            {TagRole, "tag"},           {AssetIdRole, "assetId"},
            {VerifiedRole, "verified"}, {SectionRole, "sectionIndex"},
            {RowRole, "row"},           {ToneRole, "tone"},
            {IconRole, "icon"},         {VerifiableRole, "verifiable"}};
}

// Must run after the row change has ended, since it looks up the heading's row from the current
// sizes. An emptied section has no heading row left to report; the code that empties it zeroes the
// count itself.
void SweepResultsModel::headingChanged(Section section)
{
    const int count = int(m_sections[section].size());
    if (!hasHeading(section) || count == 0 || count == m_headingCounts[section]) return;
    m_headingCounts[section] = count;
    const QModelIndex heading = index(sectionStart(section));
    emit dataChanged(heading, heading, {Qt::DisplayRole, TitleRole});
}

void SweepResultsModel::append(Section section, const QList<SweepEntry> &added)
{
    if (added.isEmpty()) return;
    QList<SweepEntry> &entries = m_sections[section];
    // One past the section's last row, or the place where an empty section would begin.
    const int end = sectionStart(section) + rowsOf(section);
    const bool first = entries.isEmpty() && hasHeading(section);
    // The last row is inclusive. Two entries added at row 3 are announced as rows 3 to 4 under an
    // existing heading, and as 3 to 5 when the heading comes with them.
    beginInsertRows({}, end, end + int(added.size()) - (first ? 0 : 1));
    entries.append(added);
    // A new heading is first read once the insertion ends, so its count is set before that and
    // needs no dataChanged.
    if (first) m_headingCounts[section] = int(entries.size());
    endInsertRows();
    if (!first) headingChanged(section);
}

void SweepResultsModel::setSection(Section section, const QList<SweepEntry> &newEntries)
{
    QList<SweepEntry> &entries = m_sections[section];
    const int start = sectionStart(section);
    if (hasHeading(section) && entries.isEmpty() != newEntries.isEmpty()) {
        // The whole section, heading included, appears or goes.
        if (entries.isEmpty()) {
            // No minus one here, because the heading adds a row: 3 entries at start 5 insert rows
            // 5 to 8.
            beginInsertRows({}, start, start + int(newEntries.size()));
            entries = newEntries;
            m_headingCounts[section] = int(entries.size());
            endInsertRows();
        } else {
            beginRemoveRows({}, start, start + int(entries.size()));
            entries.clear();
            m_headingCounts[section] = 0;
            endRemoveRows();
        }
        return;
    }
    // The row of entry 0. Past the branch above, a section with a heading is either empty both
    // before and after or filled both times, so this row stays right through the insertion and the
    // removal.
    const int first = start + (hasHeading(section) && !entries.isEmpty() ? 1 : 0);
    const qsizetype oldSize = entries.size();
    const qsizetype newSize = newEntries.size();
    qsizetype prefix = 0;
    while (prefix < oldSize && prefix < newSize && entries.at(prefix).sameItem(newEntries.at(prefix)))
        ++prefix;
    qsizetype suffix = 0;
    // Both limits leave out the prefix, so that no entry is matched from both ends. Going from A A
    // to A, the prefix is 1 and the suffix must stay 0; matching that A again would make the added
    // count -1.
    while (suffix < oldSize - prefix && suffix < newSize - prefix &&
           entries.at(oldSize - 1 - suffix).sameItem(newEntries.at(newSize - 1 - suffix)))
        ++suffix;

    // Insertions first: were every old entry removed first, the heading would go with the last of them
    // without a row of its own in the removal.
    const qsizetype removed = oldSize - prefix - suffix;
    // From A B C D to A X D, prefix and suffix are both 1, so two entries are removed and one is
    // added.
    const qsizetype added = newSize - prefix - suffix;
    if (added > 0) {
        beginInsertRows({}, first + int(prefix), first + int(prefix + added) - 1);
        // Opens the gap in one shift and then fills it, where single insertions would move the
        // tail each time.
        entries.insert(prefix, added, SweepEntry());
        for (qsizetype i = prefix; i < prefix + added; ++i)
            entries[i] = newEntries.at(i);
        endInsertRows();
    }
    if (removed > 0) {
        // The old entries now sit behind the new ones. In the example X went in at index 1, so B
        // and C are removed from indexes 2 and 3.
        beginRemoveRows({}, first + int(prefix + added), first + int(prefix + added + removed) - 1);
        entries.remove(prefix + added, removed);
        endRemoveRows();
    }
    // Kept entries may carry a fresher row (a reload after a synchronisation).
    for (qsizetype i = 0; i < newSize; ++i) {
        // Inserted entries are already current. The sizes match by now, so index i means the same
        // item in both lists.
        if (i >= prefix && i < prefix + added) continue;
        if (entries.at(i).row == newEntries.at(i).row) continue;
        entries[i].row = newEntries.at(i).row;
        const QModelIndex changed = index(first + int(i));
        emit dataChanged(changed, changed);
    }
    // When as many entries came as went, the count is unchanged and headingChanged() stays silent.
    if (removed > 0 || added > 0) headingChanged(section);
}

void SweepResultsModel::clear()
{
    bool any = false;
    for (const auto &entries : m_sections)
        any = any || !entries.isEmpty();
    // Skips the reset on an empty list, as a reset makes views drop their state.
    if (!any) return;
    beginResetModel();
    for (auto &entries : m_sections)
        entries.clear();
    m_headingCounts.fill(0);
    endResetModel();
}

QString SweepResultsModel::headingText(Section section, int count)
{
    QString label;
    switch (section) {
    case Found:
        label = QStringLiteral("✅ RFID Found");
        break;
    case StillExpected:
        label = QStringLiteral("⏳ Still expected");
        break;
    case Manual:
        label = QStringLiteral("🤝 Manually Verified");
        break;
    case Unexpected:
        label = QStringLiteral("⚠️ Unexpected");
        break;
    case Missing:
        label = QStringLiteral("❌ Missing");
        break;
    case Registered:
        label = QStringLiteral("📋 Registered Assets");
        break;
    case Untagged:
        label = QStringLiteral("⚠️ Untagged Assets");
        break;
    default:
        return {};
    }
    return QStringLiteral("%1 (%2)").arg(label).arg(count);
}

// Shows the hyphenated form when the stored tag decodes, and the tag as stored when it does not.
QString SweepResultsModel::tagSubtitle(const QVariant &storedTag)
{
    const QString tag = storedTag.toString();
    if (storedTag.isNull() || tag.isEmpty()) return QStringLiteral("No RFID Tag");
    if (const std::optional<DecodedEpc> decoded = EpcCodec::decode(tag)) return decoded->hyphenated;
    return tag;
}

QString SweepResultsModel::unexpectedTitle(const QString &tag)
{
    return EpcCodec::label(tag);
}

// Pads to at least four hex digits: a property of 300 becomes 12c, then 12C, then 012C. A tag that
// does not decode gives an empty line.
QString SweepResultsModel::unexpectedProperty(const QString &tag)
{
    const std::optional<DecodedEpc> decoded = EpcCodec::decode(tag);
    if (!decoded) return {};
    return QStringLiteral("Property: ") +
           QString::number(decoded->property, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}
