#pragma once

#include <QByteArray>
#include <QString>

// Secrets the server keeps: Argon2id password hashes (libsodium, interactive limits) and random tokens.
namespace Passwords {

// Initialises libsodium once; every other function calls it.
void ensureInitialised();

// An encoded Argon2id hash with its own random salt; throws std::runtime_error when out of memory.
QString hash(const QString &password);

// True when the password matches the encoded hash; a malformed hash never matches.
bool verify(const QString &encodedHash, const QString &password);

// Spends the same work as a real check, so an unknown login answers as slowly as a wrong password.
void verifyAgainstDummy(const QString &password);

// Lower-case hex of `bytes` random bytes from the system's secure generator.
QString randomHex(int bytes);

// A random demo password from an alphabet without look-alike characters.
QString randomPassword(int length = 16);

// Lower-case hex SHA-256, used to keep bearer tokens out of the state files.
QString sha256Hex(const QString &text);

} // namespace Passwords
