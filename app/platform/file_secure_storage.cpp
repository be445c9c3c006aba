/*
 * Keeps key-value pairs in one JSON object on disk, under owner-only permissions. Nothing is
 * cached: each operation loads the whole file, and a write or removal that changes something saves
 * the whole object again. The coroutine forms run the synchronous ones directly and never suspend,
 * so the calling thread waits for the disk. File errors surface as PlatformException, while
 * damaged content reads as empty and is moved aside by the next write or removal.
 */
#include "platform/file_secure_storage.h"

#include "core/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString errorCode = QStringLiteral("secure_storage_error");

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// One of these bits on an existing file is enough for save() to reset it to ownerOnly: mode 0640
// has ReadGroup and becomes 0600.
constexpr QFileDevice::Permissions groupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                  QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                  QFileDevice::WriteOther | QFileDevice::ExeOther;

// Call it before anything else touches `file`, because the reason in the message is the file's
// last error.
[[noreturn]] void fail(const QString &what, const QFileDevice &file)
{
    throw PlatformException(errorCode,
                            QStringLiteral("%1 %2: %3").arg(what, file.fileName(), file.errorString()));
}

} // namespace

FileSecureStorage::FileSecureStorage(QString filePath) : m_filePath(std::move(filePath)) {}

QString FileSecureStorage::defaultFilePath()
{
    // The folder need not exist yet; save() creates it.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/secure_storage.json");
}

QCoro::Task<std::optional<QString>> FileSecureStorage::read(QString key)
{
    co_return readNow(key);
}

QCoro::Task<> FileSecureStorage::write(QString key, QString value)
{
    writeNow(key, value);
    co_return;
}

QCoro::Task<> FileSecureStorage::remove(QString key)
{
    removeNow(key);
    co_return;
}

std::optional<QString> FileSecureStorage::readNow(const QString &key) const
{
    const QJsonValue value = load(false).value(key);
    // A missing key gives an undefined value and ends here too, whereas a stored empty text is
    // returned as a text.
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

void FileSecureStorage::writeNow(const QString &key, const QString &value)
{
    QJsonObject entries = load(true);
    // An unchanged value costs no rewrite. A missing key is undefined and equals no text, so even
    // an empty value gets stored the first time.
    if (entries.value(key) == QJsonValue(value)) return;
    entries.insert(key, value);
    save(entries);
}

void FileSecureStorage::removeNow(const QString &key)
{
    if (!QFileInfo::exists(m_filePath)) return;
    QJsonObject entries = load(true);
    // Also the way out after load() has set a damaged file aside: there are no entries then, and
    // no new file is made.
    if (!entries.contains(key)) return;
    entries.remove(key);
    if (entries.isEmpty()) {
        // Nothing secret is left: leave no file behind.
        QFile file(m_filePath);
        if (!file.remove()) fail(QStringLiteral("Could not remove"), file);
        return;
    }
    save(entries);
}

QJsonObject FileSecureStorage::load(bool setAsideIfDamaged) const
{
    QFile file(m_filePath);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("Could not read"), file);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    // Valid JSON is not enough: an array counts as damaged, and so does a file of zero bytes.
    if (parseError.error == QJsonParseError::NoError && document.isObject()) return document.object();

    if (!setAsideIfDamaged) {
        qCWarning(lcVelquinSettings) << "Secure storage file is damaged; reading it as empty:" << m_filePath;
        return {};
    }
    // The millisecond stamp keeps successive damaged copies apart. QFile::rename() does not
    // overwrite, so a name already taken fails below instead of costing an older copy.
    const QString aside = m_filePath + QStringLiteral(".damaged-%1").arg(QDateTime::currentMSecsSinceEpoch());
    if (!file.rename(aside)) fail(QStringLiteral("Could not set aside the damaged file"), file);
    qCWarning(lcVelquinSettings) << "Secure storage file was damaged; kept it as" << aside
                                 << "and started a new one";
    return {};
}

void FileSecureStorage::save(const QJsonObject &entries)
{
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        throw PlatformException(errorCode,
                                QStringLiteral("Could not create the folder %1").arg(info.absolutePath()));
    }

    // What QSaveFile gives a new file has varied between Qt versions, while it always copies the permissions
    // of an existing one: so the file is created empty and owner-only first.
    QFile target(m_filePath);
    if (!target.exists()) {
        if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
            fail(QStringLiteral("Could not create"), target);
        target.close();
    } else if (target.permissions() & groupOrOther) {
        if (!target.setPermissions(ownerOnly)) fail(QStringLiteral("Could not restrict"), target);
    }

    // The bytes go to a temporary file that replaces the target only in commit(); a failure before
    // that leaves the previous entries untouched.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) fail(QStringLiteral("Could not write"), file);
    const QByteArray bytes = QJsonDocument(entries).toJson(QJsonDocument::Compact);
    if (file.write(bytes) != bytes.size()) fail(QStringLiteral("Could not write"), file);
    if (!file.commit()) fail(QStringLiteral("Could not save"), file);
}
