#pragma once

#include "store.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// Everything the server generates for a seed: the same seed always yields the same ids and records.
struct DemoData {
    QString seed;
    QList<UserRecord> users;                      // one per role, without password hashes
    QMap<Collection, QList<QJsonObject>> records; // every collection present

    bool operator==(const DemoData &other) const = default;
};

// The register size a server generates unless told otherwise.
constexpr int kDefaultDemoAssets = 300;

// Properties with floors (a basement, the ground floor and upper levels) and rooms, asset templates,
// `assets` assets spread over the rooms (most with a tag code of the client's layout, all with a QR
// code), work orders on some of them, one running inventory campaign with its assignments, and some
// assets in the demo custodian's custody.
DemoData generateDemoData(const QString &seed, int assets = kDefaultDemoAssets);
// The same records handed over in batches, so that a large register never has to be held at once:
// locations and templates first, then assets, then what refers to them.
void generateDemoRecords(const QString &seed, int assets, const RecordSink &sink);
// One user per role (technician, manager, admin, custodian), without password hashes.
QList<UserRecord> demoUsers(const QString &seed);

// The demo's one work-order photo: where the server serves it (ahead of the uploads folder) and the
// picture itself, a PNG.
inline constexpr const char *kDemoWorkOrderPhotoPath =
    "/uploads/work-orders/7f3c2a9e5b1d4c8f9a6e0b2d4f6a8c1e.png";
QByteArray demoWorkOrderPhoto();

// A stable UUID-like id (name-based, version 5) for the n-th object of a kind under a seed.
QString demoId(const QString &seed, const QString &kind, qint64 n = 0);

// A small deterministic generator (splitmix64) for generated content: unlike the standard library's
// distributions it yields the same sequence on every platform and compiler.
class DemoRandom {
public:
    DemoRandom(const QString &seed, const QString &stream);
    quint64 next();
    int bounded(int upper); // 0 <= value < upper; upper > 0
    bool chance(int percent) { return bounded(100) < percent; }
    template <typename List> const auto &pick(const List &list)
    {
        return list.at(bounded(static_cast<int>(list.size())));
    }

private:
    quint64 m_state;
};
