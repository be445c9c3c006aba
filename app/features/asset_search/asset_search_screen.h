#pragma once

#include "core/asset_search_worker.h"
#include "features/asset_search/asset_search_model.h"
#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>
#include <memory>

// Free-text search of the local register by name, QR code, RFID tag, property, space and category.
// Every change of the query starts a search on a worker thread; only the latest search's rows are
// shown (one that finishes after a newer one started is dropped), and the last rows stay until the
// next search finishes. A tapped row opens the asset's page.
class AssetSearchScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(AssetSearchModel *results READ results CONSTANT)
    Q_PROPERTY(int resultCount READ resultCount NOTIFY resultsChanged)
    // What the body says instead of the list: "" while there are rows or a search runs.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)

public:
    explicit AssetSearchScreen(QObject *parent = nullptr);
    ~AssetSearchScreen() override;

    QString query() const { return m_query; }
    // Runs search() whenever the text changes.
    void setQuery(const QString &query);
    bool searching() const { return m_searching; }
    AssetSearchModel *results() const { return m_results; }
    int resultCount() const { return m_results->rowCount(); }
    QString emptyText() const;

    // Searches for the query as it is now; finished() resolves when this search's rows are shown, or
    // at once when a newer search made them moot.
    Q_INVOKABLE ScreenAction search();
    // Pushes the asset's page for a row of the results.
    Q_INVOKABLE ScreenAction openResult(int row);

signals:
    void queryChanged();
    void searchingChanged();
    void resultsChanged();
    void emptyTextChanged();

protected:
    // Where a search runs: the worker, unless a test decides when each search ends.
    virtual QFuture<AssetSearchResult> startSearch(const QString &normalizedQuery);

private:
    QCoro::Task<> runSearch(QString query);
    QCoro::Task<> runOpen(QVariantMap asset);
    void setSearching(bool searching);
    void showRows(const QList<QVariantMap> &rows);

    AssetSearchModel *m_results;
    std::unique_ptr<AssetSearchWorker> m_worker;
    QString m_query;
    quint64 m_ticket = 0;
    bool m_searching = false;
};
