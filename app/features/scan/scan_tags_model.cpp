/*
 * List model of read tags, one row per tag in the order they were added. Each row gets its code
 * title when appended, and a name set later takes its place. m_rows maps a tag to its row and must
 * stay in step with m_entries, which works because rows are added at the end and removed all at
 * once.
 */
#include "features/scan/scan_tags_model.h"

#include "core/epc_codec.h"
#include "core/gs1_epc.h"

namespace {

struct CodeText {
    QString text;
    ScanTagsModel::TitleStyle style;
    bool encoded;
};

CodeText codeTitle(const QString &tag)
{
    // EpcCodec is tried first, so a tag both decoders accept gets the hyphenated code. Only this
    // case counts as encoded; a GS1 label does not.
    if (const std::optional<DecodedEpc> decoded = EpcCodec::decode(tag))
        return {decoded->hyphenated, ScanTagsModel::CodeTitle, true};
    if (const std::optional<Gs1Identity> foreign = Gs1Epc::decode(tag))
        return {foreign->label, ScanTagsModel::ForeignTitle, false};
    return {QStringLiteral("Unencoded"), ScanTagsModel::UnencodedTitle, false};
}

} // namespace

ScanTagsModel::ScanTagsModel(QObject *parent) : QAbstractListModel(parent) {}

int ScanTagsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which is itself a row, has no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ScanTagsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Entry &entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return entry.name.isEmpty() ? entry.code : entry.name;
    case TagRole:
        return entry.tag;
    case TitleStyleRole:
        return entry.name.isEmpty() ? entry.codeStyle : NameTitle;
    case EncodedRole:
        return entry.encoded;
    case NameRole:
        return entry.name;
    }
    return {};
}

QHash<int, QByteArray> ScanTagsModel::roleNames() const
{
    return {{TagRole, "tag"},
            {TitleRole, "title"},
            {TitleStyleRole, "titleStyle"},
            {EncodedRole, "encoded"},
            {NameRole, "name"}};
}

QString ScanTagsModel::tagAt(int row) const
{
    return row >= 0 && row < m_entries.size() ? m_entries.at(row).tag : QString();
}

QString ScanTagsModel::titleAt(int row) const
{
    // A row out of range gives an invalid index, for which data() returns nothing, so the title is
    // empty.
    return data(index(row), TitleRole).toString();
}

void ScanTagsModel::append(const QStringList &tags)
{
    QList<Entry> added;
    for (const QString &tag : tags) {
        if (m_rows.contains(tag)) continue;
        const CodeText code = codeTitle(tag);
        // Entered while looping, so a duplicate within the same call is caught too. With 3 rows
        // present, appending A, B, A gives A row 3 and B row 4, skips the second A, and announces
        // rows 3 to 4.
        m_rows.insert(tag, int(m_entries.size() + added.size()));
        added.append({tag, code.text, code.style, code.encoded, {}});
    }
    // Without a new tag the range would end before it starts, which beginInsertRows() does not
    // accept.
    if (added.isEmpty()) return;
    const int first = int(m_entries.size());
    beginInsertRows({}, first, first + int(added.size()) - 1);
    m_entries.append(added);
    endInsertRows();
}

void ScanTagsModel::setName(const QString &tag, const QString &name)
{
    const int row = rowOf(tag);
    // An unlisted tag gives a negative row and is ignored, and an unchanged name causes no
    // repaint.
    if (row < 0 || m_entries.at(row).name == name) return;
    m_entries[row].name = name;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {TitleRole, TitleStyleRole, NameRole});
}

void ScanTagsModel::clear()
{
    // An empty list would announce rows 0 to -1, which is not a valid range.
    if (m_entries.isEmpty()) return;
    beginRemoveRows({}, 0, int(m_entries.size()) - 1);
    m_entries.clear();
    m_rows.clear();
    endRemoveRows();
}
