/*
 * Hashes and checks passwords with libsodium and produces random hex strings and demo passwords.
 * The functions that use libsodium first go through ensureInitialised(), so callers need no set-up
 * call and may start from different threads.
 */
#include "passwords.h"

#include <QCryptographicHash>
#include <mutex>
#include <sodium.h>
#include <stdexcept>

namespace Passwords {

void ensureInitialised()
{
    static std::once_flag once;
    // If the initialisation throws, the flag stays unset and the next call tries again.
    std::call_once(once, [] {
        if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    });
}

QString hash(const QString &password)
{
    ensureInitialised();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return QString::fromLatin1(out);
}

bool verify(const QString &encodedHash, const QString &password)
{
    ensureInitialised();
    const QByteArray stored = encodedHash.toLatin1();
    // crypto_pwhash_STRBYTES counts the terminating zero, so a hash that hash() made is always
    // shorter than it.
    if (stored.isEmpty() || stored.size() >= crypto_pwhash_STRBYTES) return false;
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

void verifyAgainstDummy(const QString &password)
{
    // Made once, on the first call, which therefore pays for a hash as well as a check.
    static const QString dummy = hash(randomHex(16));
    verify(dummy, password);
}

QString randomHex(int bytes)
{
    ensureInitialised();
    QByteArray buffer(bytes, '\0');
    randombytes_buf(buffer.data(), static_cast<size_t>(buffer.size()));
    return QString::fromLatin1(buffer.toHex());
}

QString randomPassword(int length)
{
    ensureInitialised();
    static constexpr char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    out.reserve(length);
    // randombytes_uniform() picks each character without modulo bias; the - 1 leaves out the
    // array's terminating zero.
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(alphabet[randombytes_uniform(sizeof(alphabet) - 1)]));
    return out;
}

// Computed by Qt, so libsodium is not needed here.
QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace Passwords
