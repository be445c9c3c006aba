#pragma once

#include "core/errors.h"

#include <QCoro/QCoroTask>
#include <QString>

// The hashing itself could not run (libsodium failed to start or ran out of memory).
class PasswordHashException : public VelquinError {
public:
    explicit PasswordHashException(QString message);
};

// Salted one-way verifiers of passwords (Argon2id with libsodium's interactive limits), so that a
// password last accepted online can be checked offline without being kept anywhere.
// A hash or check takes about 0.1 s: screens use the asynchronous forms, which run on a worker thread.
class PasswordVerifier {
public:
    // A verifier in libsodium's self-describing text form ("$argon2id$v=19$m=…"), fresh salt each time.
    static QString create(const QString &password);
    // False for a wrong password and for anything that is not a verifier of ours.
    static bool matches(const QString &verifier, const QString &password);

    static QCoro::Task<QString> createAsync(QString password);
    static QCoro::Task<bool> matchesAsync(QString verifier, QString password);
};
