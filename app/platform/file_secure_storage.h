#pragma once

#include "platform/secure_storage.h"

#include <QJsonObject>

// Secrets in one JSON file readable and writable by its owner only. It is what remains when no system
// keychain can be reached; never the first choice.
class FileSecureStorage : public SecureStorage {
public:
    // Defaults to a file in the app data folder.
    explicit FileSecureStorage(QString filePath = defaultFilePath());

    static QString defaultFilePath();
    QString filePath() const { return m_filePath; }

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Synchronous forms of the operations above; they throw PlatformException when the file cannot be
    // read or written.
    std::optional<QString> readNow(const QString &key) const;
    void writeNow(const QString &key, const QString &value);
    void removeNow(const QString &key);

private:
    // A file that is not a JSON object is set aside, never overwritten: its bytes may still be wanted.
    QJsonObject load(bool setAsideIfDamaged) const;
    void save(const QJsonObject &entries);

    QString m_filePath;
};
