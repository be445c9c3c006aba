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

DemoData generateDemoData(const QString &seed);

// A stable UUID-like id (name-based, version 5) for the n-th object of a kind under a seed.
QString demoId(const QString &seed, const QString &kind, qint64 n = 0);

// A small deterministic generator (splitmix64) for generated content: unlike the standard library's
// distributions it yields the same sequence on every platform and compiler.
class DemoRandom {
public:
    DemoRandom(const QString &seed, const QString &stream);
    quint64 next();
    int bounded(int upper); // 0 <= value < upper; upper > 0

private:
    quint64 m_state;
};
