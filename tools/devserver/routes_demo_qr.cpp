/*
 * Builds one HTML page of QR codes for trying out the app's scanner. On each request the route
 * renders the page from the store's current records: spaces are joined to their floor and
 * property, assets are picked up to a limit plus the custody codes, and both become cards with one
 * shared layout. The codes are drawn as inline SVG, so the page needs no image files. ZX_USE_UTF8
 * has to be defined ahead of the ZXing headers, since a macro has no effect on headers already
 * included.
 */
#define ZX_USE_UTF8
#include "router.h"
#include "routes.h"
#include "store.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace {

// Assets shown beside the spaces: enough to try every screen, few enough to print.
constexpr int kDemoAssets = 40;

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// A missing key or a value that is not a string gives an empty string rather than an error.
QString textOf(const QJsonObject &record, const char *key)
{
    return record.value(QLatin1String(key)).toString();
}

// Holds plain text; cardHtml() does the escaping. The code is both drawn as the picture and
// printed below it.
struct Card {
    QString code;
    QString title;
    QString caption;
};

QString cardHtml(const Card &card)
{
    // The arg() overload with several strings fills all places in one pass, so a name that happens
    // to contain "%2" stays as it is. With chained calls it would be taken for a place to fill.
    return QStringLiteral("<figure>%1<figcaption><b>%2</b><br>%3<br><code>%4</code></figcaption></figure>\n")
        .arg(DemoQr::svg(card.code), escaped(card.title), escaped(card.caption), escaped(card.code));
}

QString sectionHtml(const QString &heading, const QString &note, const QList<Card> &cards)
{
    QString html =
        QStringLiteral("<h2>%1</h2><p>%2</p><div class=\"grid\">\n").arg(escaped(heading), escaped(note));
    for (const Card &card : cards)
        html += cardHtml(card);
    return html + QStringLiteral("</div>\n");
}

QList<Card> spaceCards(const Store &store)
{
    QHash<QString, QJsonObject> floors, properties;
    for (const QJsonObject &floor : store.records(Collection::Floors))
        floors.insert(textOf(floor, "id"), floor);
    for (const QJsonObject &property : store.records(Collection::Properties))
        properties.insert(textOf(property, "id"), property);
    QList<Card> cards;
    for (const QJsonObject &space : store.records(Collection::Spaces)) {
        // A space whose floor or property is not found gets an empty object here, so its card
        // still appears, with blanks in the caption.
        const QJsonObject floor = floors.value(textOf(space, "floor_id"));
        const QJsonObject property = properties.value(textOf(floor, "property_id"));
        cards.append({DemoQr::spaceCode(textOf(space, "id")), textOf(space, "name"),
                      QStringLiteral("%1 · %2").arg(textOf(property, "name"), textOf(floor, "name"))});
    }
    return cards;
}

QList<Card> assetCards(const Store &store)
{
    QHash<QString, QString> custodyKinds; // QR code -> how the asset is held
    for (const QString &line : custodyDemoCodes(store)) {
        // A line such as "A-17 (on loan)" is split into the code "A-17" and the kind "on loan":
        // two characters are skipped for " (" and the last one is cut off.
        const qsizetype open = line.indexOf(QStringLiteral(" ("));
        if (open > 0) custodyKinds.insert(line.left(open), line.mid(open + 2).chopped(1));
    }
    QList<Card> cards;
    QSet<QString> shown;
    qsizetype custodyShown = 0;
    for (const QJsonObject &asset : store.records(Collection::Assets)) {
        // A full page is not the end while custody codes are still to come: with two of them
        // behind the first 40 cards, the page has 42. A custody code that no asset carries keeps
        // the loop running through all assets.
        if (cards.size() >= kDemoAssets && custodyShown == custodyKinds.size()) break;
        const QString code = textOf(asset, "qr_code");
        const bool custody = custodyKinds.contains(code);
        // Repeated codes are dropped before they are counted, which keeps custodyShown comparable
        // with the number of keys in custodyKinds.
        if (code.isEmpty() || shown.contains(code) || (cards.size() >= kDemoAssets && !custody)) continue;
        shown.insert(code);
        QString caption = textOf(asset, "space_name");
        if (custody) {
            caption += QStringLiteral(" · custody: ") + custodyKinds.value(code);
            ++custodyShown;
        }
        cards.append({code, textOf(asset, "name"), caption});
    }
    return cards;
}

const char *const kStyle =
    "body{font-family:sans-serif;margin:24px;color:#212121}h1{color:#1A5276}"
    ".grid{display:flex;flex-wrap:wrap;gap:16px}"
    "figure{margin:0;width:180px;padding:8px;border:1px solid #E0E0E0;border-radius:8px;"
    "break-inside:avoid;page-break-inside:avoid;text-align:center;font-size:12px}"
    "figure svg{width:160px;height:160px}code{word-break:break-all}";

} // namespace

namespace DemoQr {

QString spaceCode(const QString &spaceId)
{
    return QStringLiteral("velquin://space/") + spaceId;
}

QString svg(const QString &text)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(2);
    // Width and height 0 ask for the smallest matrix: one cell per module, margin included.
    const ZXing::BitMatrix matrix = writer.encode(text.toStdString(), 0, 0);
    // One path of horizontal runs: a fraction of the size of one square per module.
    QString path;
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width();) {
            if (!matrix.get(x, y)) {
                ++x;
                continue;
            }
            int run = 1;
            while (x + run < matrix.width() && matrix.get(x + run, y))
                ++run;
            // Two dark modules from x = 3 in row 5 give "M3 5h2v1h-2z", a closed bar one unit
            // high. The single arg(run) fills both %3 places.
            path += QStringLiteral("M%1 %2h%3v1h-%3z").arg(x).arg(y).arg(run);
            x += run;
        }
    }
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" "
               "shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>"
               "<path d=\"%3\" fill=\"#000\"/></svg>")
        .arg(matrix.width())
        .arg(matrix.height())
        .arg(path);
}

QString page(const Store &store)
{
    QString html =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                       "<title>V.E.L.Q.U.I.N. demo QR codes</title><style>%1</style></head><body>"
                       "<h1>Demo QR codes</h1><p>Open the app's QR Scanner and point the camera at a "
                       "code, or save a code's picture and open it with the scanner's image button."
                       "</p>\n")
            .arg(QLatin1String(kStyle));
    html += sectionHtml(QStringLiteral("Spaces"), QStringLiteral("Each opens that room's inventory."),
                        spaceCards(store));
    html += sectionHtml(QStringLiteral("Assets"),
                        QStringLiteral("Each opens the asset's action sheet (the first %1 assets and the "
                                       "custody demo codes).")
                            .arg(kDemoAssets),
                        assetCards(store));
    return html + QStringLiteral("</body></html>\n");
}

} // namespace DemoQr

void addDemoQrRoutes(Router &router, Store &store)
{
    router.get(QString::fromLatin1(kDemoQrPath), Access::Public, [&store](RequestContext &context) {
        const QByteArray html = DemoQr::page(store).toUtf8();
        context.response.status = 200;
        // The length counts UTF-8 bytes, which are more than the characters as soon as a caption
        // contains "·".
        context.response.set_content(html.constData(), size_t(html.size()), "text/html; charset=utf-8");
    });
}
