#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Every failure the app raises derives from VelquinError. toString() is the error's text form: the
// friendly-message functions look into it, and screens show it after their action's prefix.
class VelquinError : public std::exception {
public:
    explicit VelquinError(QString text);
    virtual QString toString() const { return m_text; }
    const char *what() const noexcept override { return m_what.constData(); }

protected:
    void setText(QString text);

private:
    QString m_text;
    QByteArray m_what;
};

// A reader-channel failure with a code.
class PlatformException : public VelquinError {
public:
    PlatformException(QString code, QString message = {});
    QString code() const { return m_code; }
    QString message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};

// The reader channel has no implementation on this platform.
class MissingPluginException : public VelquinError {
public:
    explicit MissingPluginException(QString message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The connection to a server could not be made (refused, unreachable, name not resolved, reset).
class SocketException : public VelquinError {
public:
    explicit SocketException(QString message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// An asynchronous operation did not finish within its limit.
class TimeoutException : public VelquinError {
public:
    explicit TimeoutException(QString message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A record member is missing or of the wrong JSON type; the message names the member.
class TypeError : public VelquinError {
public:
    explicit TypeError(QString message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Text that is not what a decoder expects (a reply that is not JSON, bytes that are not UTF-8).
class FormatException : public VelquinError {
public:
    explicit FormatException(QString message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A general failure with a message, as photo uploads raise it.
class UploadException : public VelquinError {
public:
    explicit UploadException(QString message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The text form of any exception: toString() of ours, what() of others.
QString errorText(const std::exception &error);
// The same for a caught failure of any type; one that is not a std::exception reads "unknown error".
QString errorText(const std::exception_ptr &failure);

QString getFriendlyNetErrorMessage(const std::exception &error);
QString getFriendlyNetErrorMessage(const std::exception_ptr &failure);
QString getFriendlyRfidErrorMessage(const std::exception &error);
