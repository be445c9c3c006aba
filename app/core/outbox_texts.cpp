/*
 * Turns queued items into the sentences, headings and icon names of the outbox. The functions keep
 * no state and look nothing up: codes, rooms and titles must be found before the call. Sentences
 * about records are chosen by the group's family and row count, the others by their arguments. An
 * empty room, campaign or recipient is replaced by a general phrase, so that the sentence still
 * reads whole.
 */
#include "core/outbox_texts.h"

using namespace Qt::StringLiterals;

namespace {

QString roomOr(const QString &spaceName)
{
    return spaceName.isEmpty() ? u"an unknown room"_s : spaceName;
}

struct QueueWords {
    QString title;
    QString icon;
};

// A queue's heading and the icon of its rows in one switch, so that a new queue cannot get one alone.
QueueWords wordsOf(OutboxItem::Queue queue)
{
    switch (queue) {
    case OutboxItem::Queue::Records:
        return {u"Records"_s, u"meeting_room"_s};
    case OutboxItem::Queue::Audits:
        return {u"Audit results"_s, u"fact_check"_s};
    case OutboxItem::Queue::Custody:
        return {u"Custody actions"_s, u"swap_horiz"_s};
    case OutboxItem::Queue::WorkOrders:
        return {u"Work-order updates"_s, u"build"_s};
    case OutboxItem::Queue::IssueReports:
        return {u"Issue reports"_s, u"report_problem"_s};
    }
    // Without a default label a compiler can warn about a queue that has no case. Only such a
    // value gets here, with an empty title and icon.
    return {};
}

} // namespace

namespace OutboxTexts {

QString queueTitle(OutboxItem::Queue queue)
{
    return wordsOf(queue).title;
}

QString queueIcon(OutboxItem::Queue queue)
{
    return wordsOf(queue).icon;
}

QString records(const RecordGroup &group)
{
    const QString &f = group.family;
    // Tested before the row count, so a sweep of one row still reads as a sweep. A count of 12
    // with 3 missing gives "9 found, 3 missing".
    if (f == "sweep"_L1)
        return u"Room sweep, %1: %2 found, %3 missing"_s.arg(roomOr(group.spaceName))
            .arg(group.count - group.missing)
            .arg(group.missing);
    // The code is the first row's alone, so several rows are counted instead of named: 3 status
    // rows give "3 records (status)" and the room.
    if (group.count > 1) return u"%1 records (%2), %3"_s.arg(group.count).arg(f, roomOr(group.spaceName));
    if (f == "status"_L1) return u"Status of %1 set to %2"_s.arg(group.code, group.status);
    if (f == "reassign"_L1) return u"Move of %1 to %2"_s.arg(group.code, roomOr(group.spaceName));
    if (f == "tag"_L1) return u"Tag %1 assigned to %2"_s.arg(group.tag, group.code);
    if (f == "unassign"_L1) return u"Tag removed from %1"_s.arg(group.code);
    if (f == "retag"_L1) return u"New tag for %1"_s.arg(group.code);
    if (f == "checklist"_L1) return u"Checklist of %1"_s.arg(group.code);
    return u"Record (%1) of %2"_s.arg(f.isEmpty() ? u"other"_s : f, group.code);
}

QString audit(const QString &campaign, const QString &code, const QString &spaceName, const QString &variance)
{
    QString text = u"Audit result, %1: %2 in %3"_s.arg(campaign.isEmpty() ? u"a campaign"_s : campaign, code,
                                                       roomOr(spaceName));
    // An empty variance and the word "None" both leave the sentence without brackets.
    if (!variance.isEmpty() && variance != "None"_L1) text += u" (%1)"_s.arg(variance);
    return text;
}

QString custody(const QString &action, const QString &code, const QString &recipient)
{
    // Case is ignored for the comparison only; an action not listed here is shown as it was
    // spelled.
    const QString upper = action.toUpper();
    if (upper == "TRANSFER"_L1)
        return u"Transfer of %1 to %2"_s.arg(code, recipient.isEmpty() ? u"another custodian"_s : recipient);
    if (upper == "ACCEPT"_L1) return u"Acceptance of %1"_s.arg(code);
    if (upper == "REJECT"_L1) return u"Rejection of %1"_s.arg(code);
    if (upper == "RETURN"_L1) return u"Return of %1"_s.arg(code);
    if (upper == "DISPOSE"_L1) return u"Disposal of %1"_s.arg(code);
    return u"Custody action %1 of %2"_s.arg(action, code);
}

QString workOrder(const QString &title, const QString &status)
{
    return u"Work order \"%1\": status to %2"_s.arg(title, status);
}

QString issueReport(const QString &asset, const QString &title)
{
    return u"Issue report on %1: %2"_s.arg(asset, title);
}

} // namespace OutboxTexts
