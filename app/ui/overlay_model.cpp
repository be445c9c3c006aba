/*
 * Keeps the open overlays as a flat list for the view. An entry is appended, marked closed once
 * answered, and removed in a separate step, so its row outlives the answer while the view closes
 * it. Callers use ids, which are not reused and, unlike rows, do not shift on removal.
 */
#include "ui/overlay_model.h"

#include "ui/screen.h"

int OverlayModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant OverlayModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Entry &entry = m_entries.at(index.row());
    switch (role) {
    case IdRole:
        return entry.id;
    case KindRole:
        return entry.kind;
    case ScreenRole:
        // Read through the guard, so a screen that has been deleted gives null instead of a
        // dangling pointer.
        return QVariant::fromValue<QObject *>(entry.guard.data());
    case PageUrlRole:
        return entry.pageUrl;
    case ArgsRole:
        return entry.args;
    case OpenRole:
        return entry.open;
    default:
        return {};
    }
}

QHash<int, QByteArray> OverlayModel::roleNames() const
{
    return {{IdRole, "overlayId"},    {KindRole, "kind"}, {ScreenRole, "screen"},
            {PageUrlRole, "pageUrl"}, {ArgsRole, "args"}, {OpenRole, "open"}};
}

int OverlayModel::append(Entry entry)
{
    entry.id = m_nextId++;
    entry.guard = entry.screen;
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.append(std::move(entry));
    endInsertRows();
    emit countChanged();
    return m_entries.last().id;
}

// The pointer leads into the list's own storage: do not keep it across an append or remove.
OverlayModel::Entry *OverlayModel::find(int id)
{
    const int row = rowOf(id);
    return row < 0 ? nullptr : &m_entries[row];
}

OverlayModel::Entry *OverlayModel::findScreen(const Screen *screen)
{
    for (Entry &entry : m_entries) {
        if (screen && entry.screen == screen) return &entry;
    }
    return nullptr;
}

void OverlayModel::setClosed(int id)
{
    const int row = rowOf(id);
    if (row < 0 || !m_entries[row].open) return;
    m_entries[row].open = false;
    emit dataChanged(index(row), index(row), {OpenRole});
}

void OverlayModel::remove(int id)
{
    const int row = rowOf(id);
    if (row < 0) return;
    beginRemoveRows({}, row, row);
    m_entries.removeAt(row);
    endRemoveRows();
    emit countChanged();
}

// Ids and rows drift apart: after removing id 2 from 1, 2, 3, id 3 is at row 1.
int OverlayModel::rowOf(int id) const
{
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).id == id) return row;
    }
    return -1;
}
