#pragma once

#include <QString>
#include <memory>

class QLockFile;

// One running app per profile. Two instances on one database would fight over its write lock and
// pull the same pages twice, so the second start is refused while the first one runs. The lock is
// a file beside the database; a lock left by a process that no longer runs is taken over.
class InstanceLock {
public:
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // The lock file of the profile whose database is `databaseFile`; empty means the app data
    // folder's default database.
    static QString fileFor(const QString &databaseFile);

    // Takes the lock, or returns null with `refusal` naming the instance that holds it.
    static std::unique_ptr<InstanceLock> acquire(const QString &lockFile, QString *refusal);

    QString file() const;

private:
    explicit InstanceLock(std::unique_ptr<QLockFile> lock);

    std::unique_ptr<QLockFile> m_lock;
};
