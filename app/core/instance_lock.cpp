/*
 * Guards a profile against a second running instance with a QLockFile whose path comes from the
 * database's path. acquire() either returns an object that holds the lock for as long as it lives,
 * or returns null and fills in a sentence for the user. The caller must therefore keep the
 * returned object until the app ends.
 */
#include "core/instance_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

InstanceLock::InstanceLock(std::unique_ptr<QLockFile> lock) : m_lock(std::move(lock)) {}

// Defined here because the header only forward-declares QLockFile, and unique_ptr needs the full
// type to delete it. Deleting the QLockFile releases the lock.
InstanceLock::~InstanceLock() = default;

QString InstanceLock::fileFor(const QString &databaseFile)
{
    if (!databaseFile.isEmpty()) return databaseFile + QStringLiteral(".lock");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(QStringLiteral("velquin_mobile.lock"));
}

std::unique_ptr<InstanceLock> InstanceLock::acquire(const QString &lockFile, QString *refusal)
{
    // QLockFile does not create missing folders, so the path has to exist before the lock is
    // tried. An existing folder counts as success.
    if (!QDir().mkpath(QFileInfo(lockFile).absolutePath())) {
        *refusal = QStringLiteral("Cannot create the folder of %1").arg(lockFile);
        return nullptr;
    }
    auto lock = std::make_unique<QLockFile>(lockFile);
    // Only a holder that has died frees the lock; a running one keeps it however long it runs.
    lock->setStaleLockTime(0);
    // A timeout of 0 means one attempt without waiting. The constructor is private, so make_unique
    // could not call it.
    if (lock->tryLock(0)) return std::unique_ptr<InstanceLock>(new InstanceLock(std::move(lock)));

    // This error means that another holder has the lock; other errors, such as missing write
    // permission, get the last message. The holder's details may be unreadable, hence the general
    // sentence.
    if (lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host, application;
        if (lock->getLockInfo(&pid, &host, &application)) {
            *refusal = QStringLiteral("%1 is already running with this profile (process %2 on %3); "
                                      "close it before starting another.")
                           .arg(application)
                           .arg(pid)
                           .arg(host);
        } else {
            *refusal = QStringLiteral("Another instance is already running with this profile.");
        }
    } else {
        *refusal = QStringLiteral("Cannot create the lock file %1").arg(lockFile);
    }
    return nullptr;
}

QString InstanceLock::file() const
{
    return m_lock->fileName();
}
