/*
 * Ties each kind of list tab to its request data and its widget, and builds the JSON elements such
 * a list receives. A test can take path and key from sourceOf() to script a reply, then call
 * openTab(), which creates the matching tab and waits for its first load. loan(), handover() and
 * isoIn() supply the elements and due dates for that reply.
 */
#pragma once

#include "features/custodian/custodian_alerts_tab.h"
#include "features/custodian/custodian_assets_tab.h"
#include "features/custodian/custodian_handover_tab.h"
#include "features/custodian/custodian_loans_tab.h"
#include "support/home_rig.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

// The four list tabs by kind, with what each one asks the server for, and elements as servers list them.
namespace CustodianTestData {

// Kinds travel as plain int, and both switches below send any value outside the first three to the
// notifications case. A new kind therefore needs its own case in sourceOf() and in create(), or it
// silently acts as Alerts.
enum TabKind { Assets, Loans, Handovers, Alerts };

struct TabSource {
    QString path;
    QString key;
    // Ends in a colon and a space, so the error text can follow directly.
    QString failure;
};

inline TabSource sourceOf(int kind)
{
    switch (kind) {
    case Assets:
        return {"/api/custody/my-assets", "records", "Failed to load assets: "};
    case Loans:
        return {"/api/guest-loans/list", "loans", "Failed to load loans: "};
    case Handovers:
        return {"/api/shift-handovers/list", "handovers", "Failed to load handovers: "};
    default:
        return {"/api/notifications", "notifications", "Failed to load notifications: "};
    }
}

inline CustodianListTab *create(int kind)
{
    switch (kind) {
    case Assets:
        return new CustodianAssetsTab;
    case Loans:
        return new CustodianLoansTab;
    case Handovers:
        return new CustodianShiftHandoverTab;
    default:
        return new CustodianNotificationsTab;
    }
}

inline QString isoIn(int days)
{
    // Counted from the current UTC time, so isoIn(-1) is this time yesterday and isoIn(1) this
    // time tomorrow.
    return QDateTime::currentDateTimeUtc().addDays(days).toString(Qt::ISODateWithMs);
}

inline QJsonObject loan(const QString &id, const QJsonValue &due)
{
    QJsonObject json{{"id", id},
                     {"assets", QJsonObject{{"name", "Folding Bed"}}},
                     {"guest_name", "Amelia Hart"},
                     {"guest_room", "204"}};
    // An undefined due date leaves the key out, while null keeps it with a null value, so both
    // forms can be tested.
    if (!due.isUndefined()) json.insert("expected_return", due);
    return json;
}

inline QJsonObject handover(const QString &id, const QString &status, const QString &to, int items)
{
    QJsonArray list;
    // The second item has null in place of its asset: three items give "Radio 1", null and "Radio
    // 3", and zero items give an empty array.
    for (int i = 1; i <= items; ++i)
        list.append(i == 2 ? QJsonObject{{"assets", QJsonValue::Null}}
                           : QJsonObject{{"assets", QJsonObject{{"name", QString("Radio %1").arg(i)}}}});
    return {{"id", id},
            {"departments", QJsonObject{{"name", "Housekeeping"}}},
            {"shift_label", "Morning"},
            {"status", status},
            {"handed_over_to", to},
            {"users_shift_handovers_handed_off_byTousers", QJsonObject{{"display_name", "Terry Tech"}}},
            {"users_shift_handovers_handed_over_toTousers", QJsonObject{{"username", "tech"}}},
            {"shift_handover_items", list}};
}

// A tab of that kind, once its first load has ended.
inline CustodianListTab *openTab(int kind, QPointer<Screen> *holder)
{
    // The holder is set before the wait, so the caller can reach the tab even if loading times
    // out. A QPointer does not own it, and the tab is created without a parent, so deleting it is
    // left to the caller.
    CustodianListTab *tab = create(kind);
    *holder = tab;
    [tab] { QTRY_VERIFY(!tab->loading()); }();
    return tab;
}

} // namespace CustodianTestData
