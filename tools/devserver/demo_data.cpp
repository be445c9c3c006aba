/*
 * Turns a seed text into stable ids, demo users and random numbers, and gathers the whole
 * generated register in memory. Ids and random streams are hashes of the seed, so equal calls give
 * equal results on each run. generateDemoData collects what generateDemoRecords streams out,
 * parsing each encoded record back into an object.
 */
#include "demo_data.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QUuid>

namespace {

struct DemoRole {
    const char *username;
    const char *role;
};

// The one user per role that demos and tests sign in with.
constexpr DemoRole kDemoRoles[] = {
    {"technician", "technician"},
    {"manager", "velquin_manager"},
    {"admin", "velquin_admin"},
    {"custodian", "velquin_custodian"},
};

const QUuid kNamespace = QUuid::fromString(u"{5b0f6f3e-7d4a-4c55-9a41-3f1d2c0b8e17}");

} // namespace

QString demoId(const QString &seed, const QString &kind, qint64 n)
{
    // The seed gets a name space of its own first, so "asset:0" gives different ids under
    // different seeds.
    const QUuid seedSpace = QUuid::createUuidV5(kNamespace, seed);
    return QUuid::createUuidV5(seedSpace, kind + QLatin1Char(':') + QString::number(n))
        .toString(QUuid::WithoutBraces);
}

QList<UserRecord> demoUsers(const QString &seed)
{
    QList<UserRecord> users;
    // A user's position is also the number in its id, and demo_register.cpp picks users by
    // position (0 technician, 3 custodian), so the order of kDemoRoles matters.
    for (const DemoRole &demo : kDemoRoles) {
        const QString username = QString::fromLatin1(demo.username);
        const QString role = QString::fromLatin1(demo.role);
        users.append(UserRecord{demoId(seed, QStringLiteral("user"), users.size()),
                                username + QStringLiteral("@demo.test"),
                                username,
                                role,
                                {role},
                                {}});
    }
    return users;
}

DemoData generateDemoData(const QString &seed, int assets)
{
    DemoData data;
    data.seed = seed;
    data.users = demoUsers(seed);
    // Collections that receive no records still need their empty entry.
    for (Collection collection : allCollections())
        data.records.insert(collection, {});
    generateDemoRecords(seed, assets, [&data](Collection collection, const QList<EncodedRecord> &records) {
        for (const EncodedRecord &record : records)
            data.records[collection].append(QJsonDocument::fromJson(record.json).object());
    });
    return data;
}

DemoRandom::DemoRandom(const QString &seed, const QString &stream)
{
    const QByteArray digest =
        QCryptographicHash::hash((seed + QLatin1Char('/') + stream).toUtf8(), QCryptographicHash::Sha256);
    m_state = 0;
    // The first eight digest bytes form the state, high byte first; the unsigned cast keeps a
    // negative char from setting the upper bits.
    for (int i = 0; i < 8; ++i)
        m_state = (m_state << 8) | static_cast<quint8>(digest.at(i));
}

quint64 DemoRandom::next()
{
    quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

int DemoRandom::bounded(int upper)
{
    return static_cast<int>(next() % static_cast<quint64>(upper));
}
