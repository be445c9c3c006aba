/*
 * Makes and checks password verifiers with libsodium. Both paths first make sure that the library
 * is initialised, then hold the password as UTF-8 in a buffer that wipes itself, and pass it to
 * the hashing functions. The asynchronous forms run the same two functions through OffThread and
 * resume with their outcome.
 */
#include "core/password_verifier.h"

#include "core/off_thread.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sodium.h>

PasswordHashException::PasswordHashException(QString message)
    : VelquinError(QStringLiteral("PasswordHashException: ") + message)
{}

namespace {

// call_once makes concurrent workers wait for a single initialisation. Its result is kept, so
// after a failure every later call throws without trying again.
void ensureSodium()
{
    static std::once_flag once;
    static bool ready = false;
    // sodium_init returns 0 the first time and 1 when the library was already initialised; only a
    // negative value is a failure.
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    if (!ready) throw PasswordHashException(QStringLiteral("libsodium could not be initialised"));
}

// The password's bytes, wiped when they go out of scope.
class SecretBytes {
public:
    explicit SecretBytes(const QString &text) : m_bytes(text.toUtf8()) {}
    ~SecretBytes() { sodium_memzero(m_bytes.data(), static_cast<size_t>(m_bytes.size())); }
    // Without copies of this object the byte array stays unshared, so data() in the destructor
    // does not detach and the wipe reaches the bytes that were used.
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;
    const char *data() const { return m_bytes.constData(); }
    unsigned long long size() const { return static_cast<unsigned long long>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

} // namespace

QString PasswordVerifier::create(const QString &password)
{
    ensureSodium();
    const SecretBytes secret(password);
    char verifier[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(verifier, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw PasswordHashException(QStringLiteral("not enough memory to hash the password"));
    }
    return QString::fromLatin1(verifier);
}

bool PasswordVerifier::matches(const QString &verifier, const QString &password)
{
    ensureSodium();
    const QByteArray stored = verifier.toLatin1();
    // libsodium reads a NUL-terminated text of at most crypto_pwhash_STRBYTES - 1 characters.
    if (stored.isEmpty() || stored.size() >= static_cast<qsizetype>(crypto_pwhash_STRBYTES) ||
        stored.contains('\0') || !stored.startsWith(crypto_pwhash_argon2id_STRPREFIX))
        return false;
    // Zero-filled, and the length check above leaves at least one byte over, so the text ends in a
    // NUL.
    char buffer[crypto_pwhash_STRBYTES] = {};
    std::copy(stored.cbegin(), stored.cend(), buffer);
    const SecretBytes secret(password);
    // The salt and limits are read from the verifier itself, so a change of the limits in create
    // leaves older verifiers usable.
    return crypto_pwhash_str_verify(buffer, secret.data(), secret.size()) == 0;
}

QCoro::Task<QString> PasswordVerifier::createAsync(QString password)
{
    // std::bind holds its own copy of the password, so the job does not refer to this coroutine's
    // parameter.
    const QFuture<OffThread::Outcome<QString>> future =
        OffThread::start<QString>(std::bind(&PasswordVerifier::create, password));
    const OffThread::Outcome<QString> outcome = co_await future;
    co_return OffThread::valueOf(outcome);
}

QCoro::Task<bool> PasswordVerifier::matchesAsync(QString verifier, QString password)
{
    const QFuture<OffThread::Outcome<bool>> future =
        OffThread::start<bool>(std::bind(&PasswordVerifier::matches, verifier, password));
    const OffThread::Outcome<bool> outcome = co_await future;
    co_return OffThread::valueOf(outcome);
}
