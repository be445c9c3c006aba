/*
 * Feeds the outbox list to a view as a flat list model and patches it row by row when a newer list
 * arrives. data() formats the stored items on demand; the send state is not stored per item but
 * derived by stateOf() from the item's refused flag and the one sending flag that all rows share.
 * setItems() is where rows change, and setSending() announces what depends on the flag.
 */
#include "features/outbox/outbox_model.h"

#include "core/outbox_texts.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>

using namespace Qt::StringLiterals;

OutboxModel::OutboxModel(QObject *parent) : QAbstractListModel(parent) {}

int OutboxModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

OutboxModel::State OutboxModel::stateOf(const OutboxItem &item) const
{
    // Refusal wins over the shared flag, so a refused item stays Refused while a push runs.
    if (item.refused) return State::Refused;
    return m_sending ? State::Sending : State::Waiting;
}

QString OutboxModel::recordedText(const QString &isoLocal)
{
    const QDateTime time = QDateTime::fromString(isoLocal, Qt::ISODateWithMs);
    // Text that does not parse as an ISO time is shown as it came rather than as a blank.
    if (!time.isValid()) return isoLocal;
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(time, u"MMM d, yyyy, h:mm AP"_s);
}

QVariant OutboxModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const OutboxItem &item = m_items.at(index.row());
    const State state = stateOf(item);
    switch (role) {
    case KeyRole:
        return item.key;
    case QueueTitleRole:
        return OutboxStore::queueTitle(item.queue);
    case DescriptionRole:
        return item.description;
    case RecordedAtRole:
        return recordedText(item.recordedAt);
    case StateRole:
        return int(state);
    case StateTextRole:
        return state == State::Refused ? u"Refused"_s : state == State::Sending ? u"Sending"_s : u"Waiting"_s;
    case AnswerRole:
        // A partly refused item also says how much of it was refused: 2 refused rows out of 5
        // append "(2 of 5 records)". When all its rows were refused, the plain answer is returned.
        if (item.refused && item.refusedRows < item.rowIds.size())
            return u"%1 (%2 of %3 records)"_s.arg(item.lastAnswer)
                .arg(item.refusedRows)
                .arg(item.rowIds.size());
        return item.lastAnswer;
    case TriesRole:
        return item.tries;
    case TriesTextRole:
        return item.tries == 0   ? QString()
               : item.tries == 1 ? u"Tried once"_s
                                 : u"Tried %1 times"_s.arg(item.tries);
    case ToneRole:
        return state == State::Refused ? u"error"_s : state == State::Sending ? u"info"_s : u"warning"_s;
    case IconRole:
        return OutboxTexts::queueIcon(item.queue);
    default:
        return {};
    }
}

QHash<int, QByteArray> OutboxModel::roleNames() const
{
    // Delegates must bind to these names; state and icon go out as sendState and queueIcon.
    return {{KeyRole, "key"},
            {QueueTitleRole, "queueTitle"},
            {DescriptionRole, "description"},
            {RecordedAtRole, "recordedAt"},
            {StateRole, "sendState"},
            {StateTextRole, "stateText"},
            {AnswerRole, "answer"},
            {TriesRole, "tries"},
            {TriesTextRole, "triesText"},
            {ToneRole, "tone"},
            {IconRole, "queueIcon"}};
}

std::optional<OutboxItem> OutboxModel::item(const QString &key) const
{
    for (const OutboxItem &item : m_items)
        if (item.key == key) return item;
    return std::nullopt;
}

// Rows are matched by key alone, so items must hold each key at most once.
void OutboxModel::setItems(const QList<OutboxItem> &items)
{
    if (m_items.isEmpty()) {
        // Inserting zero rows would announce the range 0 to -1, which is not a valid one.
        if (items.isEmpty()) return;
        beginInsertRows({}, 0, int(items.size()) - 1);
        m_items = items;
        endInsertRows();
        return;
    }
    QSet<QString> wanted;
    wanted.reserve(items.size());
    for (const OutboxItem &item : items)
        wanted.insert(item.key);

    // Gone items first, in runs from the end so the rows before stay put.
    for (qsizetype end = m_items.size(); end > 0;) {
        if (wanted.contains(m_items.at(end - 1).key)) {
            --end;
            continue;
        }
        // Widen the run towards the front before removing it. With A B C D stored and A D wanted,
        // D is kept, rows 1 to 2 go in one removal, and the scan continues at A.
        qsizetype first = end - 1;
        while (first > 0 && !wanted.contains(m_items.at(first - 1).key))
            --first;
        beginRemoveRows({}, int(first), int(end - 1));
        m_items.remove(first, end - first);
        endRemoveRows();
        end = first;
    }

    // Only tells whether a key is still in the list; the row numbers go stale once a row is moved
    // or inserted below, hence the search there.
    QHash<QString, qsizetype> position;
    position.reserve(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i)
        position.insert(m_items.at(i).key, i);
    // Then, row by row, the item that belongs there: already there, further down, or new.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const OutboxItem &item = items.at(i);
        if (i < m_items.size() && m_items.at(i).key == item.key) {
            if (!(m_items.at(i) == item)) {
                m_items[i] = item;
                emit dataChanged(index(int(i)), index(int(i)));
            }
            continue;
        }
        const auto found = position.constFind(item.key);
        if (found != position.cend()) {
            // Rows before i are settled, so the search starts at i, and it ends because the key is
            // known to be present. For A B C becoming C A B, C is found at 2 and moved to 0, after
            // which A and B already match.
            qsizetype from = i;
            while (m_items.at(from).key != item.key)
                ++from;
            beginMoveRows({}, int(from), int(from), {}, int(i));
            m_items.move(from, i);
            endMoveRows();
            if (!(m_items.at(i) == item)) {
                m_items[i] = item;
                emit dataChanged(index(int(i)), index(int(i)));
            }
            continue;
        }
        beginInsertRows({}, int(i), int(i));
        m_items.insert(i, item);
        endInsertRows();
    }
}

void OutboxModel::setSending(bool sending)
{
    if (m_sending == sending) return;
    m_sending = sending;
    // Only the roles derived from the flag are announced. An empty list has no last row to name.
    if (!m_items.isEmpty())
        emit dataChanged(index(0), index(int(m_items.size()) - 1), {StateRole, StateTextRole, ToneRole});
}
