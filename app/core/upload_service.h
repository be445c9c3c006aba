#pragma once

#include "core/errors.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

// A local file that could not be opened for an upload; the message is the file system's reason.
class FileSystemException : public VelquinError {
public:
    FileSystemException(QString message, QString path, QString osError);
    QString message() const { return m_message; }
    QString path() const { return m_path; }
    QString osError() const { return m_osError; }

private:
    QString m_message;
    QString m_path;
    QString m_osError;
};

// Sends a photo or document to the server as a multipart form and returns the URL the server stores
// it under. A cheap value, rebuilt whenever the server address or the login changes.
//
// Failures: UploadException with the texts the callers show ("Server URL is not set", "Upload timed
// out", "Upload failed: HTTP {status}" or the server's own "error" text), FileSystemException for an
// unreadable file, TypeError when a successful reply has no text "url", FormatException for a
// successful reply that is not JSON in its declared charset, SocketException or HttpException when
// the connection fails.
class UploadService {
public:
    UploadService(QString baseUrl, std::optional<QString> token);

    QString baseUrl() const { return m_baseUrl; }
    std::optional<QString> token() const { return m_token; }

    QCoro::Task<QString> uploadPhoto(QString filePath, QString subfolder);

    // The content type sent for a file name, chosen by its lower-cased extension.
    static QByteArray contentTypeFor(const QString &fileName);

    // How long the reply's head may take after sending starts, and its body after the head. Tests
    // shorten it so that the time-out path runs in milliseconds.
    static std::chrono::milliseconds replyLimit();
    static void setReplyLimit(std::chrono::milliseconds limit);
    static void resetReplyLimit();

private:
    QString m_baseUrl;
    std::optional<QString> m_token;
};
