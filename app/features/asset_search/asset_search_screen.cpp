/*
 * Turns the typed query into a background search and puts its rows into the list model. setQuery()
 * calls search(), which starts runSearch(); that takes a new ticket, waits for the worker's future
 * and uses the result only while its ticket is the newest. Exceptions from starting a search
 * become an error text inside the result, so they are reported the same way as a failure of the
 * search itself.
 */
#include "features/asset_search/asset_search_screen.h"

#include "core/asset_search.h"
#include "core/database.h"
#include "ui/row_routes.h"
#include "ui/ui_services.h"

#include <QCoro/QCoroFuture>
#include <QLoggingCategory>
#include <QPromise>

Q_LOGGING_CATEGORY(lcAssetSearch, "velquin.search")

AssetSearchScreen::AssetSearchScreen(QObject *parent) : Screen(parent), m_results(new AssetSearchModel(this))
{
    setTitle(tr("Asset Search"));
    // resultCount and emptyText follow the model's own row signals, so a search that returns the
    // same rows announces no new count.
    connect(m_results, &QAbstractItemModel::rowsInserted, this, &AssetSearchScreen::resultsChanged);
    connect(m_results, &QAbstractItemModel::rowsRemoved, this, &AssetSearchScreen::resultsChanged);
    connect(this, &AssetSearchScreen::resultsChanged, this, &AssetSearchScreen::emptyTextChanged);
    connect(this, &AssetSearchScreen::searchingChanged, this, &AssetSearchScreen::emptyTextChanged);
    connect(this, &AssetSearchScreen::queryChanged, this, &AssetSearchScreen::emptyTextChanged);
}

AssetSearchScreen::~AssetSearchScreen() = default;

void AssetSearchScreen::setQuery(const QString &query)
{
    if (query == m_query) return;
    m_query = query;
    emit queryChanged();
    search();
}

QString AssetSearchScreen::emptyText() const
{
    if (m_searching || m_results->rowCount() > 0) return {};
    return m_query.size() < AssetSearch::kMinimumLength ? tr("Type to search assets")
                                                        : tr("No assets matched");
}

ScreenAction AssetSearchScreen::search()
{
    return runSearch(m_query);
}

ScreenAction AssetSearchScreen::openResult(int row)
{
    if (row < 0 || row >= m_results->rows().size()) return {};
    return runOpen(m_results->rows().at(row));
}

QFuture<AssetSearchResult> AssetSearchScreen::startSearch(const QString &normalizedQuery)
{
    try {
        // Created at the first search and then reused. If the construction throws, the pointer
        // stays empty and the next search tries again.
        if (!m_worker) m_worker = std::make_unique<AssetSearchWorker>(AppDatabase::instance().path());
        return m_worker->find(normalizedQuery);
    } catch (const std::exception &error) {
        QPromise<AssetSearchResult> failed;
        failed.start();
        failed.addResult(AssetSearchResult{{}, QString::fromUtf8(error.what()), false});
        failed.finish();
        return failed.future();
    }
}

QCoro::Task<> AssetSearchScreen::runSearch(QString query)
{
    const QString text = AssetSearch::normalized(query);
    // Whatever runs still is moot from here on.
    const quint64 ticket = ++m_ticket;
    // The ticket was already raised, so shortening the query below the minimum also discards a
    // search that is still running.
    if (text.size() < AssetSearch::kMinimumLength) {
        showRows({});
        setSearching(false);
        co_return;
    }
    setSearching(true);
    QFuture<AssetSearchResult> pending = startSearch(text);
    const Guard guard(this);
    const AssetSearchResult result = co_await pending;
    // An outdated search leaves the rows and the searching flag alone, because the newer one now
    // governs both.
    if (!guard || guard->m_ticket != ticket) co_return;
    if (!result.error.isEmpty()) {
        qCWarning(lcAssetSearch) << "search failed:" << result.error;
        UiServices::instance().showMessage(tr("Search failed: the local register could not be read"),
                                           Tone::Error);
    } else {
        guard->showRows(result.rows);
    }
    // Lowered after the rows are in place; the other way round, emptyText could briefly report no
    // matches for a search that found some.
    guard->setSearching(false);
}

QCoro::Task<> AssetSearchScreen::runOpen(QVariantMap asset)
{
    Screen *detail = RowRoutes::create(RowRoutes::assetDetail, asset);
    if (!detail) co_return;
    co_await UiServices::instance().push(detail);
}

void AssetSearchScreen::setSearching(bool searching)
{
    if (searching == m_searching) return;
    m_searching = searching;
    emit searchingChanged();
}

void AssetSearchScreen::showRows(const QList<QVariantMap> &rows)
{
    m_results->setRows(rows);
}
