/*
 * Keeps the state of one server: users, sign-in tokens and meta data live in memory and are
 * mirrored to JSON files, while records go through a RecordTables object to a database file. Call
 * open() first; it loads the JSON files and then opens the register, and reset() replaces both
 * with new content. The methods that touch this shared state hold one non-recursive mutex, either
 * directly or through batch() and received(). Changes to users and tokens rewrite the whole JSON
 * file, whereas record changes run inside a transaction.
 */
#include "store.h"

#include "passwords.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <stdexcept>

namespace {

// These three are base names: filePath() adds ".json", and load() also compares against kMetaFile
// to decide which JSON type to expect.
const QString kMetaFile = QStringLiteral("meta");
const QString kUsersFile = QStringLiteral("users");
const QString kTokensFile = QStringLiteral("tokens");

// Complete with its extension, because it is joined to the data folder directly and not through
// filePath().
const QString kRegisterFile = QStringLiteral("register.db");

} // namespace

QJsonObject UserRecord::toPublicJson() const
{
    return {{"id", id},
            {"email", email},
            {"username", username},
            {"role", role},
            {"roles", QJsonArray::fromStringList(roles)}};
}

// Either field is enough: a user whose role is something else but whose roles list holds
// "velquin_admin" counts as a manager. The comparison is exact, including case.
bool UserRecord::isManager() const
{
    static const QStringList managing{QStringLiteral("velquin_manager"), QStringLiteral("velquin_admin")};
    if (managing.contains(role)) return true;
    for (const QString &other : roles)
        if (managing.contains(other)) return true;
    return false;
}

// Builds on the public form, so a field added there is stored as well, but fromStoredJson() has to
// read it back too. The hash is added here and not in toPublicJson(), which keeps it out of
// replies.
QJsonObject UserRecord::toStoredJson() const
{
    QJsonObject json = toPublicJson();
    json.insert("password_hash", passwordHash);
    return json;
}

// A missing key fails the isString() test just like a wrong type, so both give nullopt. Empty
// strings pass. open() treats a nullopt as a reason to refuse the whole users file.
std::optional<UserRecord> UserRecord::fromStoredJson(const QJsonObject &json)
{
    for (const char *key : {"id", "email", "username", "role", "password_hash"})
        if (!json.value(key).isString()) return std::nullopt;
    if (!json.value("roles").isArray()) return std::nullopt;
    // The values are matched to the members by position, so their order must follow the
    // declaration of UserRecord. The empty braces stand for roles, which the loop below fills.
    UserRecord user{json.value("id").toString(),
                    json.value("email").toString(),
                    json.value("username").toString(),
                    json.value("role").toString(),
                    {},
                    json.value("password_hash").toString()};
    for (const QJsonValue &role : json.value("roles").toArray())
        user.roles.append(role.toString());
    return user;
}

Store::Store(QString dataDir) : m_dataDir(std::move(dataDir)) {}

Store::~Store() = default;

// All three JSON files are parsed before a member changes. The record methods dereference
// m_tables, so they need a successful open() or reset() beforehand.
bool Store::open(QString *error)
{
    std::lock_guard lock(m_mutex);
    QDir dir(m_dataDir);
    if (!dir.exists()) {
        if (!dir.mkpath(QStringLiteral("."))) {
            *error = QStringLiteral("cannot create data folder %1").arg(m_dataDir);
            return false;
        }
        // Password and token hashes live here: keep a folder of our own private to its owner.
        QFile::setPermissions(dir.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QJsonDocument meta, users, tokens;
    if (!load(kMetaFile, &meta, error) || !load(kUsersFile, &users, error) ||
        !load(kTokensFile, &tokens, error))
        return false;

    m_seed = meta.object().value("seed").toString();
    // Without a meta file load() supplies an empty object, so the seed becomes empty and this
    // count -1, the same values reset() writes while it is under way.
    m_generatedAssets = meta.object().value("generated_assets").toInt(-1);
    m_users.clear();
    for (const QJsonValue &value : users.array()) {
        const auto user = UserRecord::fromStoredJson(value.toObject());
        if (!user) {
            *error = QStringLiteral("%1 holds a malformed user").arg(filePath(kUsersFile));
            return false;
        }
        m_users.append(*user);
    }
    m_tokenOwners.clear();
    // Expired entries are loaded too; userForToken() refuses them, and the next issueToken()
    // removes them.
    for (const QJsonValue &value : tokens.array()) {
        const QJsonObject token = value.toObject();
        // Tokens kept by a version without expiry have no time and are not taken over.
        const QDateTime expiresAt =
            QDateTime::fromString(token.value("expires_at").toString(), Qt::ISODateWithMs);
        if (!expiresAt.isValid()) continue;
        m_tokenOwners.insert(token.value("token_sha256").toString(),
                             {token.value("user_id").toString(), expiresAt.toUTC()});
    }
    // A failure to open the register arrives as an exception and is turned into the error text, so
    // the caller has one way to learn of it.
    try {
        m_tables = std::make_unique<RecordTables>(dir.filePath(kRegisterFile));
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

QString Store::seed() const
{
    std::lock_guard lock(m_mutex);
    return m_seed;
}

int Store::generatedAssets() const
{
    std::lock_guard lock(m_mutex);
    return m_generatedAssets;
}

// Encodes one collection at a time and hands each over as a single batch. A collection absent from
// the map gives an empty batch. The lock is left to the other overload, since taking the mutex
// twice on one thread would deadlock.
void Store::reset(const QString &seed, const QList<UserRecord> &users,
                  const QMap<Collection, QList<QJsonObject>> &records)
{
    reset(seed, static_cast<int>(records.value(Collection::Assets).size()), users,
          [&records](const RecordSink &sink) {
              for (Collection collection : allCollections()) {
                  QList<EncodedRecord> encoded;
                  for (const QJsonObject &record : records.value(collection))
                      encoded.append(encodeRecord(collection, record));
                  sink(collection, encoded);
              }
          });
}

// The mutex is held for the whole run, including produce(), which must therefore use only its sink
// and call no locking method of this Store.
void Store::reset(const QString &seed, int generatedAssets, const QList<UserRecord> &users,
                  const std::function<void(const RecordSink &)> &produce)
{
    std::lock_guard lock(m_mutex);
    // A new register goes into a new file, loaded without a journal. Until the meta file names the
    // seed again, an interrupted reset counts as no register at all and is redone on the next start.
    m_seed.clear();
    m_generatedAssets = -1;
    saveMeta();
    const QString path = QDir(m_dataDir).filePath(kRegisterFile);
    // The old register object is destroyed before its files are removed, so it cannot go on
    // working with deleted files.
    m_tables.reset();
    // The empty suffix is the database itself; the other two are SQLite's write-ahead log and
    // shared-memory file. Left behind, an old log could be taken as belonging to the new database.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFile::exists(path + suffix) && !QFile::remove(path + suffix))
            throw std::runtime_error(QStringLiteral("cannot replace %1").arg(path + suffix).toStdString());
    m_tables = std::make_unique<RecordTables>(path);
    // Bulk loading is switched on before the transaction begins and off after it is committed.
    // There is no rollback here: if produce() throws, the blank seed already saved marks the
    // register as unusable.
    m_tables->beginBulkLoad();
    m_tables->begin();
    produce([this](Collection collection, const QList<EncodedRecord> &records) {
        m_tables->insertFresh(collection, records);
    });
    m_tables->commit();
    m_tables->endBulkLoad();

    // Set only once the records are committed. The old tokens are dropped because they refer to
    // ids from the replaced user list.
    m_seed = seed;
    m_generatedAssets = generatedAssets;
    m_users = users;
    m_tokenOwners.clear();
    saveUsers();
    saveTokens();
    // Written last: a folder whose reset was interrupted is regenerated on the next start.
    saveMeta();
}

QList<UserRecord> Store::users() const
{
    std::lock_guard lock(m_mutex);
    return m_users;
}

std::optional<UserRecord> Store::userById(const QString &id) const
{
    std::lock_guard lock(m_mutex);
    for (const UserRecord &user : m_users)
        if (user.id == id) return user;
    return std::nullopt;
}

// An empty identifier is refused first, as it would otherwise match a user whose e-mail or user
// name is empty. "Clerk" does not find the user name "clerk". The first match in list order wins.
std::optional<UserRecord> Store::findUserByLogin(const QString &identifier) const
{
    std::lock_guard lock(m_mutex);
    if (identifier.isEmpty()) return std::nullopt;
    for (const UserRecord &user : m_users)
        if (user.email.compare(identifier, Qt::CaseInsensitive) == 0 || user.username == identifier)
            return user;
    return std::nullopt;
}

// The search includes users appended earlier in the same call, so if an id occurs twice in the
// input the later entry replaces the earlier one.
void Store::upsertUsers(const QList<UserRecord> &users)
{
    std::lock_guard lock(m_mutex);
    for (const UserRecord &user : users) {
        auto it = std::find_if(m_users.begin(), m_users.end(),
                               [&](const UserRecord &existing) { return existing.id == user.id; });
        if (it != m_users.end())
            *it = user;
        else
            m_users.append(user);
    }
    saveUsers();
}

// The plain token exists only in the return value; the map and the file hold its digest, so a lost
// token cannot be looked up again. The user id is not checked here: a token for an unknown id
// resolves to nobody in userForToken().
QString Store::issueToken(const QString &userId)
{
    const QString token = Passwords::randomHex(32);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::lock_guard lock(m_mutex);
    // Expired tokens are forgotten here, so the file holds only those still valid and new ones.
    m_tokenOwners.removeIf(
        [&now](decltype(m_tokenOwners)::iterator entry) { return entry->expiresAt <= now; });
    // The lifetime is in seconds and addMSecs() takes milliseconds: the default 24 hours are 86400
    // seconds, or 86400000 ms.
    m_tokenOwners.insert(Passwords::sha256Hex(token),
                         {userId, now.addMSecs(qint64(m_tokenLifetime.count()) * 1000)});
    saveTokens();
    return token;
}

// Affects tokens issued from now on; those already issued keep the expiry time stored with them.
void Store::setTokenLifetime(std::chrono::seconds lifetime)
{
    std::lock_guard lock(m_mutex);
    m_tokenLifetime = lifetime;
}

// Hashes the token and looks up the digest. The user is read from the current list, so a role
// changed by upsertUsers() applies to tokens already issued.
std::optional<UserRecord> Store::userForToken(const QString &token) const
{
    if (token.isEmpty()) return std::nullopt;
    const QString digest = Passwords::sha256Hex(token);
    std::lock_guard lock(m_mutex);
    const auto owner = m_tokenOwners.constFind(digest);
    if (owner == m_tokenOwners.constEnd()) return std::nullopt;
    // A token whose expiry equals the present moment is already invalid, matching the test in
    // issueToken().
    if (owner->expiresAt <= QDateTime::currentDateTimeUtc()) return std::nullopt;
    for (const UserRecord &user : m_users)
        if (user.id == owner->userId) return user;
    return std::nullopt;
}

QList<QJsonObject> Store::records(Collection collection) const
{
    std::lock_guard lock(m_mutex);
    return m_tables->records(collection);
}

QList<QByteArray> Store::recordTexts(Collection collection) const
{
    std::lock_guard lock(m_mutex);
    return m_tables->recordTexts(collection);
}

std::optional<QJsonObject> Store::record(Collection collection, const QString &id) const
{
    std::lock_guard lock(m_mutex);
    return m_tables->record(collection, id);
}

int Store::recordCount(Collection collection) const
{
    std::lock_guard lock(m_mutex);
    return m_tables->count(collection);
}

// Every id is checked before the transaction starts: if the third of three records has the number
// 7 as its id, none of the three is stored.
bool Store::upsertRecords(Collection collection, const QList<QJsonObject> &records)
{
    for (const QJsonObject &record : records)
        if (!record.value("id").isString() || record.value("id").toString().isEmpty()) return false;
    batch([&](RecordTables &tables) {
        for (const QJsonObject &record : records)
            tables.put(collection, record);
    });
    return true;
}

// The mutex stays locked while work() runs, so work() must use the tables it is given; calling
// back into a locking method of this Store would deadlock.
void Store::batch(const std::function<void(RecordTables &)> &work)
{
    std::lock_guard lock(m_mutex);
    m_tables->begin();
    // begin() stays outside, since there is nothing to roll back if it fails. commit() is inside,
    // so a failed commit is rolled back as well.
    try {
        work(*m_tables);
        m_tables->commit();
    } catch (...) {
        m_tables->rollback();
        throw;
    }
}

RegisterPosition Store::position() const
{
    std::lock_guard lock(m_mutex);
    return m_tables->position();
}

QList<LogEntry> Store::received(const QString &kind) const
{
    std::lock_guard lock(m_mutex);
    return m_tables->logEntries(kind);
}

// Takes no lock itself because received() does. Uploads with two and three records give one list
// of five; a body that is not an array adds nothing.
QList<QJsonObject> Store::uploadedSweeps() const
{
    QList<QJsonObject> sweeps;
    for (const LogEntry &entry : received(QStringLiteral("mobile-upload")))
        for (const QJsonValue &record : entry.body.toArray())
            sweeps.append(record.toObject());
    return sweeps;
}

QString Store::filePath(const QString &name) const
{
    return QDir(m_dataDir).filePath(name + QStringLiteral(".json"));
}

// On failure the output document is left untouched and the error names the file.
bool Store::load(const QString &name, QJsonDocument *out, QString *error) const
{
    QFile file(filePath(name));
    if (!file.exists()) {
        // An absent file is an empty one; the meta file is the only object.
        *out = name == kMetaFile ? QJsonDocument(QJsonObject()) : QJsonDocument(QJsonArray());
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    const bool expectObject = name == kMetaFile;
    if (parseError.error != QJsonParseError::NoError || document.isObject() != expectObject) {
        *error = QStringLiteral("%1 is not valid state (%2); move it away or pick another data folder")
                     .arg(file.fileName(), parseError.error != QJsonParseError::NoError
                                               ? parseError.errorString()
                                               : QStringLiteral("wrong JSON type"));
        return false;
    }
    *out = document;
    return true;
}

// The temporary file replaces the old one only in commit(), which is reached only if opening and
// writing succeeded. On an earlier failure the previous file stays as it was.
void Store::write(const QString &name, const QJsonDocument &document) const
{
    QSaveFile file(filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(document.toJson(QJsonDocument::Compact)) < 0 ||
        !file.commit())
        throw std::runtime_error(
            QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()).toStdString());
    // open() restricts the folder only when it creates it, so in a folder that already existed the
    // file needs its own restriction.
    QFile::setPermissions(file.fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

// The three save functions take no lock: their callers already hold the mutex.
void Store::saveMeta() const
{
    write(kMetaFile, QJsonDocument(QJsonObject{
                         {"seed", m_seed}, {"generated_assets", m_generatedAssets}, {"format", 2}}));
}

void Store::saveUsers() const
{
    QJsonArray array;
    for (const UserRecord &user : m_users)
        array.append(user.toStoredJson());
    write(kUsersFile, QJsonDocument(array));
}

// Times are written in the same format, with milliseconds, that open() parses. A form it could not
// parse would drop the token on the next start.
void Store::saveTokens() const
{
    QJsonArray array;
    for (auto it = m_tokenOwners.constBegin(); it != m_tokenOwners.constEnd(); ++it)
        array.append(QJsonObject{{"token_sha256", it.key()},
                                 {"user_id", it->userId},
                                 {"expires_at", it->expiresAt.toString(Qt::ISODateWithMs)}});
    write(kTokensFile, QJsonDocument(array));
}
