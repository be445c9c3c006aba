#pragma once

#include <QJsonObject>
#include <QString>

class TestHttpServer;

// A register of `pages` × `assetsPerPage` generated assets served by a scripted server as the sync
// endpoints do: pages chained by "cursor", the check returning the last page's time, pushes accepted.
class PullPages {
public:
    PullPages(int pages, int assetsPerPage);

    // A complete asset (see SyncPages::asset) in one of three rooms of one floor.
    static QJsonObject asset(int n);
    QJsonObject page(int index) const; // 0-based
    QString timestamp(int index) const;
    QString lastTimestamp() const { return timestamp(m_pages - 1); }

    void serve(TestHttpServer &server) const;

private:
    int m_pages;
    int m_assetsPerPage;
};
