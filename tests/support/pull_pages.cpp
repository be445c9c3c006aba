/*
 * Builds a fixed, paged asset register from arithmetic alone and scripts a server to hand it out.
 * Each page's timestamp doubles as its cursor, so the route finds its place in the register from
 * the request and keeps no state between pulls. Pushes get a fixed success reply and change
 * nothing in the register.
 */
#include "support/pull_pages.h"

#include "support/sync_pages.h"
#include "support/test_http_server.h"

#include <QJsonArray>

PullPages::PullPages(int pages, int assetsPerPage) : m_pages(pages), m_assetsPerPage(assetsPerPage) {}

// For n = 7 the room is 1, giving "space-1", "Room 102" and EPC code 2; the tag is the 18-digit
// sum padded with zeros to 24 digits.
QJsonObject PullPages::asset(int n)
{
    const int room = n % 3;
    return SyncPages::asset(
        n, {{"rfid_tag", QStringLiteral("%1").arg(100100000000000000LL + n, 24, 10, QLatin1Char('0'))},
            {"space_id", QStringLiteral("space-%1").arg(room)},
            {"space_name", QStringLiteral("Room %1").arg(101 + room)},
            {"space_epc_code", 1 + room},
            {"floor_id", "floor-1"},
            {"floor_name", "First Floor"},
            {"floor_level", 1},
            {"property_id", "prop-1"}});
}

// The index fills the seconds field, so it must stay below 60 to form a valid time.
QString PullPages::timestamp(int index) const
{
    return QStringLiteral("2026-12-15T10:00:%1.000Z").arg(index, 2, 10, QLatin1Char('0'));
}

// Numbers run on across pages: with 50 assets per page, page 2 holds 100 to 149.
QJsonObject PullPages::page(int index) const
{
    QJsonArray assets;
    for (int i = 0; i < m_assetsPerPage; ++i)
        assets.append(asset(index * m_assetsPerPage + i));
    return SyncPages::page(assets, timestamp(index), index + 1 < m_pages);
}

void PullPages::serve(TestHttpServer &server) const
{
    // The handler outlives this call, so it captures a copy rather than `this`.
    const PullPages self = *this;
    server.on("GET", "/api/sync/mobile-pull", [self](const RecordedRequest &request) {
        if (request.param("check") == "1")
            return ScriptedResponse::json(QJsonObject{{"serverTimestamp", self.lastTimestamp()}});
        int index = 0;
        const QString cursor = request.param("cursor");
        // A cursor names the last page received, so the next one is served. An empty or unknown
        // cursor starts again at page 0.
        for (int i = 0; i < self.m_pages; ++i)
            if (!cursor.isEmpty() && self.timestamp(i) == cursor) index = i + 1;
        // The last page's own cursor would point past the end; the clamp repeats that page.
        return ScriptedResponse::json(self.page(qMin(index, self.m_pages - 1)));
    });
    const QJsonObject ok{{"success", true}};
    server.on("POST", "/api/sync/mobile-upload", ScriptedResponse::json(ok));
    server.on("POST", "/api/inventory/assignments", ScriptedResponse::json(ok));
}
