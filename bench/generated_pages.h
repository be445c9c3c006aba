/*
 * Builds the JSON bodies of the paged pull replies in memory. Each asset record is derived from
 * its number alone, so a given page count yields the same data on every run. pageBodies() takes
 * the page count from pageCount(), fills each page through assetJson() and keeps the finished text
 * in a static vector, so the first call bears the cost of building. The unnamed namespace gives
 * every source file that includes the header its own copy of that vector.
 */
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <vector>

// The pull replies the loopback benchmarks serve: VELQUIN_BENCH_PAGES pages (20 unless set) of 500
// full asset records each.
namespace {

constexpr int kAssetsPerPage = 500;

int pageCount()
{
    // An unset or non-numeric variable reads as 0, so it falls back to 20 just as zero and
    // negative values do.
    const int pages = qEnvironmentVariableIntValue("VELQUIN_BENCH_PAGES");
    return pages > 0 ? pages : 20;
}

QJsonObject assetJson(int n)
{
    // Each level is taken from the one above it, so a space lies on the same floor and a floor in
    // the same property in every record. Asset 1287 gets space 87, floor 7 and property 2.
    const int space = n % 400;
    const int floor = space % 40;
    const int property = floor % 5;
    const QString number = QString::number(n);
    // The widths are minimums filled with zeros. Asset 1287 is 507 in hex, which gives
    // 5f0c0507-9a1e-4c3b-8d2f-000000001287. The decimal tail alone keeps the ids unique.
    QJsonObject json{{"id", QStringLiteral("5f0c%1-9a1e-4c3b-8d2f-%2")
                                .arg(n, 4, 16, QLatin1Char('0'))
                                .arg(n, 12, 10, QLatin1Char('0'))},
                     {"rfid_tag", QStringLiteral("0107%1").arg(n, 20, 10, QLatin1Char('0'))},
                     {"qr_code", QStringLiteral("VQ-%1").arg(n, 8, 10, QLatin1Char('0'))},
                     {"name", "Ergonomic office chair No. " + number},
                     {"category", n % 3 ? "Furniture" : "IT Equipment"},
                     {"status", n % 17 ? "Active" : "Missing"},
                     {"space_id", QStringLiteral("space-%1").arg(space)},
                     {"space_name", QStringLiteral("Room %1 – Finance").arg(100 + space)},
                     {"space_type", "office"},
                     {"floor_id", QStringLiteral("floor-%1").arg(floor)},
                     {"floor_name", QStringLiteral("Floor %1").arg(floor)},
                     {"floor_level", floor},
                     {"property_id", QStringLiteral("property-%1").arg(property)},
                     {"property_name", QStringLiteral("Campus %1").arg(property)},
                     {"property_code", QStringLiteral("C%1").arg(property)},
                     {"property_epc_code", property + 1},
                     {"space_epc_code", space + 1},
                     {"template_id", "t-chair-01"},
                     {"template_name", "Office chair"},
                     {"supplier_name", "Acme Office Supplies Inc."},
                     {"invoice_number", QStringLiteral("INV-2023-%1").arg(n % 500)},
                     {"acquisition_cost", 12500.75 + n % 100},
                     {"currency_base", "PHP"},
                     {"acquisition_date", "2023-04-01"},
                     {"warranty_expiration", "2026-04-01"},
                     {"depreciation_curve", "Straight-Line"},
                     {"useful_life_months", 60},
                     {"salvage_value", 500},
                     {"capex_opex", "CAPEX"},
                     {"po_number", QStringLiteral("PO-%1").arg(n % 800)},
                     {"rr_number", QStringLiteral("RR-%1").arg(n % 800)},
                     {"heos_code", "HEOS-11"},
                     {"account_code", "1-2030-44"},
                     {"serial_number", QStringLiteral("SN%1").arg(n, 10, 10, QLatin1Char('0'))},
                     {"manufacturer", "Herman Miller"},
                     {"model_number", "AER-B"},
                     {"department", "Finance"},
                     {"custom_attributes", QJsonObject{{"colour", "graphite"}, {"size", "B"}}},
                     {"created_at", "2023-04-02T08:15:00.000Z"},
                     {"updated_at", "2024-11-30T16:45:12.345Z"}};
    // Other records lack the key altogether instead of carrying a null: 1285 has remarks, 1287
    // does not.
    if (n % 5 == 0) json.insert("remarks", "Scuffed armrest");
    return json;
}

// The reply bodies of every page, as the server sends them.
const std::vector<QByteArray> &pageBodies()
{
    // Initialised on the first call only, so a later change of the environment variable has no
    // effect. The reference stays valid until the statics are destroyed at exit.
    static const std::vector<QByteArray> bodies = [] {
        std::vector<QByteArray> list;
        const int pages = pageCount();
        for (int p = 1; p <= pages; ++p) {
            QJsonArray assets;
            // Page 1 holds assets 0 to 499 and page 2 holds 500 to 999, so no asset appears twice.
            for (int n = (p - 1) * kAssetsPerPage; n < p * kAssetsPerPage; ++n)
                assets.append(assetJson(n));
            // The timestamp doubles as the next cursor: page 1 carries T1, which LoopbackServer
            // reads as index 1, the second body. Only the last page has hasMore false.
            const QJsonObject reply{{"assets", assets},
                                    {"workOrders", QJsonArray()},
                                    {"users", QJsonArray{QJsonObject{{"id", QStringLiteral("u-%1").arg(p)},
                                                                     {"email", "jo@site.test"},
                                                                     {"username", "jo"},
                                                                     {"role", "velquin_manager"}}}},
                                    {"serverTimestamp", QStringLiteral("T%1").arg(p)},
                                    {"hasMore", p < pages}};
            list.push_back(QJsonDocument(reply).toJson(QJsonDocument::Compact));
        }
        return list;
    }();
    return bodies;
}

} // namespace
